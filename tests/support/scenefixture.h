#pragma once

// The object each scene test program hands its QML as "fixture": what QML cannot do itself,
// starting with the warnings logged since the last call. A program adds its own invokables in a
// subclass, and leaves out a warning that it expects in every case by overriding expected().

#include "qmlwarnings.h"

#include <QObject>
#include <QStringList>

class SceneFixture : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Every warning logged since the last call, but the expected ones.
    Q_INVOKABLE QStringList takeWarnings()
    {
        QStringList warnings = QmlWarnings::take();
        warnings.removeIf([this](const QString &w) { return expected(w); });
        return warnings;
    }

protected:
    virtual bool expected(const QString &) const { return false; }
};
