/*
 * Builds the application's objects with test settings and hands them to a QML root context. The
 * constructor passes the options on to AppObjects and then swaps in the test file picker.
 * publish() lets the base class set its properties first and adds the test's own after them, while
 * publishMenus() is a separate call for the menu actions.
 */
#include "sceneobjects.h"

#include <QQmlContext>

namespace {

AppObjects::Options testOptions(const QString &stateDir)
{
    AppObjects::Options options;
    options.stateDatabase = stateDir + QStringLiteral("/ombrel_state.db");
    options.playerArguments = {QStringLiteral("--aout=dummy")};
    options.rememberedBoxes = false;
    return options;
}

} // namespace

SceneObjects::SceneObjects(const QString &stateDir)
    : AppObjects(testOptions(stateDir))
{
    boxRecordingActions.setFilePicker(&testFilePicker);
}

void SceneObjects::publish(QQmlContext *context, bool fakePlayback)
{
    AppObjects::publish(context, fakePlayback ? &fakeRemotePlayback : nullptr);
    // A delete asks the session the scene sees whether it streams one of the recordings.
    if (fakePlayback) {
        // The lambda reads the fake at each call, so a setSession() made after publish() still
        // counts.
        boxRecordingActions.setPlayingStream([this] {
            return PlayingStream{fakeRemotePlayback.active(), fakeRemotePlayback.activeHost(),
                                 fakeRemotePlayback.activePlayId()};
        });
    }
    // Set after the base class has published, since a later value for the same name replaces an
    // earlier one.
    context->setContextProperty(QStringLiteral("filePicker"), &testFilePicker);
}

void SceneObjects::publishMenus(QQmlContext *context)
{
    QVariantMap menus;
    menus.insert(QStringLiteral("open"), QVariant::fromValue<QObject *>(&openAction));
    menus.insert(QStringLiteral("guide"), QVariant::fromValue<QObject *>(&guideAction));
    menus.insert(QStringLiteral("about"), QVariant::fromValue<QObject *>(&aboutAction));
    menus.insert(QStringLiteral("exit"), QVariant::fromValue<QObject *>(&exitAction));
    context->setContextProperty(QStringLiteral("menuActions"), menus);
}
