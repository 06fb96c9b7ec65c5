#pragma once

// What every Qt Quick Test program of the scene does first, once its application object exists:
// the program's identity (its preferences land in the sealed test profile), the controls style
// the program uses here, and the warning collector.

#include "ombrel_version.h"
#include "qmlwarnings.h"

#include <QCoreApplication>
#include <QQuickStyle>

inline void prepareSceneTestApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OMBREL_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QmlWarnings::install();
}
