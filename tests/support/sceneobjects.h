#pragma once

// The program's long-lived objects, made and wired as start-up makes them, for tests that load
// the scene or parts of it. publish() sets every root-context property the scene reads; a test
// that needs to set the streaming session's state itself publishes the stand-in of scenedoubles.h.

#include "appobjects.h"
#include "scenedoubles.h"
#include "testfilepicker.h"

#include <QAction>
#include <QVariantMap>

class QQmlContext;

class SceneObjects : public AppObjects
{
public:
    // stateDir holds the seen store's database. No remembered boxes are loaded or saved.
    explicit SceneObjects(const QString &stateDir);

    // The root-context properties, in start-up's order, all but menuActions, which start-up
    // sets after the scene has loaded. With fakePlayback, remotePlayback is the stand-in whose
    // session a test sets, instead of the real streaming session.
    void publish(QQmlContext *context, bool fakePlayback = false);
    // menuActions over this fixture's own actions, which do nothing but trigger.
    void publishMenus(QQmlContext *context);

    FakeRemotePlayback fakeRemotePlayback;
    // Published as filePicker in place of the real one, and the one the box recordings' actions
    // ask, so that no test ever opens a dialog.
    TestFilePicker testFilePicker;
    QAction openAction{QStringLiteral("Open")};
    QAction guideAction{QStringLiteral("User Guide")};
    QAction aboutAction{QStringLiteral("About")};
    QAction exitAction{QStringLiteral("Exit")};
};
