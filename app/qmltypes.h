#pragma once

// The C++ elements of the QML module "Ombrel" 1.0. The registrar reads this header, so the types
// are registered together with the module's QML files during static initialisation.

#include <QtQml/qqmlregistration.h>

#include "vlcvideoitem.h"

// The type of the item's player, which the scene gets as a context property: known to the
// module's type information, not creatable from QML.
struct VlcPlayerForeign
{
    Q_GADGET
    QML_FOREIGN(VlcPlayer)
    QML_ANONYMOUS
};

struct VlcVideoItemForeign
{
    Q_GADGET
    QML_FOREIGN(VlcVideoItem)
    QML_NAMED_ELEMENT(VlcVideoItem)
};
