#pragma once

// The C++ element of the QML module "Ombrel" 1.0. The registrar reads this header, so the type is
// registered together with the module's QML files during static initialisation.

#include <QtQml/qqmlregistration.h>

#include "vlcvideoitem.h"

struct VlcVideoItemForeign
{
    Q_GADGET
    QML_FOREIGN(VlcVideoItem)
    QML_NAMED_ELEMENT(VlcVideoItem)
};
