#pragma once

// The object each scene test program hands its QML as "fixture": what QML cannot do itself,
// starting with the warnings logged since the last call. A program adds its own invokables in a
// subclass, and leaves out a warning that it expects in every case by overriding expected().

#include "qmlwarnings.h"

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QtQuickTest>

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

    // Waits until no item of the item's window is left to lay out: layouts that lay out again
    // as their children move have all come to rest.
    Q_INVOKABLE bool polished(QQuickItem *item) const
    {
        return item && item->window() && QQuickTest::qWaitForPolish(item->window());
    }

protected:
    virtual bool expected(const QString &) const { return false; }
};
