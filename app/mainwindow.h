#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QWindow>

#include "windowfit.h"

#include <functional>

// The main window's first and smallest size, where the screen has room for them.
inline constexpr WindowSizes kMainWindowSizes{QSize(1100, 619), QSize(960, 600)};

// The program's only top-level window; its central widget holds the view of the QML scene, which
// reaches it as `mainWindow`. It turns window facts into properties and signals for the scene,
// holds the switches the scene writes to decide which keyboard actions work, holds a close while
// jobs are pending, starts the remote-control program, opens the user guide and shows files in
// the file manager. GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(bool fullScreen READ isFullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool modalOpen READ modalOpen WRITE setModalOpen NOTIFY modalOpenChanged)
    Q_PROPERTY(bool textInputFocused READ textInputFocused WRITE setTextInputFocused NOTIFY
                       textInputFocusedChanged)
    Q_PROPERTY(bool browsingList READ browsingList WRITE setBrowsingList NOTIFY browsingListChanged)
    Q_PROPERTY(bool blankCursor READ blankCursor WRITE setBlankCursor NOTIFY blankCursorChanged)
    Q_PROPERTY(bool remoteAvailable READ remoteAvailable CONSTANT)
    // The system's trash by the name its users know ("Recycle Bin", "Trash").
    Q_PROPERTY(QString trashName READ trashName CONSTANT)
    Q_PROPERTY(QWindow *topWindow READ windowHandle NOTIFY topWindowChanged)

public:
    MainWindow();

    bool modalOpen() const { return m_modalOpen; }
    void setModalOpen(bool open);
    bool textInputFocused() const { return m_textInputFocused; }
    void setTextInputFocused(bool focused);
    bool browsingList() const { return m_browsingList; }
    void setBrowsingList(bool browsing);
    bool blankCursor() const { return m_blankCursor; }
    void setBlankCursor(bool blank);
    bool remoteAvailable() const;
    QString trashName() const;

    Q_INVOKABLE void requestToggleFullScreen();
    Q_INVOKABLE void requestToggleSettings();
    Q_INVOKABLE void requestToggleLibrary();
    Q_INVOKABLE void requestShowHelp();
    Q_INVOKABLE void requestShowAbout();
    Q_INVOKABLE void requestFind();
    Q_INVOKABLE void openUserGuide();
    // Starts the remote-control program for host (an IP address; empty for the device it used
    // last), or retargets the running one. Any other text is refused with a warning.
    Q_INVOKABLE void launchRemote(const QString &requested);
    Q_INVOKABLE void showInFolder(const QString &path);
    Q_INVOKABLE void confirmQuit();
    Q_INVOKABLE void notePointerActivity();

    // Asked whenever the window is about to close: the question to put to the user, or empty
    // when nothing is pending and the window may close at once.
    std::function<QString()> quitPrompt;

    // How long a remote-control program that was asked to end may take before it is killed.
    static constexpr int RemoteKillDelayMs = 2000;

signals:
    void toggleFullScreenRequested();
    void settingsToggleRequested();
    void libraryToggleRequested();
    void helpRequested();
    void aboutRequested();
    void findRequested();
    void quitConfirmRequested(const QString &text);
    void fullScreenChanged();
    void modalOpenChanged(bool open);
    void textInputFocusedChanged(bool focused);
    void browsingListChanged(bool browsing);
    void blankCursorChanged();
    void topWindowChanged();
    void pointerActivity();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

    void pollCursor();
    void startRemote(const QString &host);
    virtual QString remoteExecutablePath() const;
    virtual QString userGuidePath() const;
    // Hands a local document to the system's viewer; false when no program took it.
    virtual bool openDocument(const QString &path);
    QProcess *remoteProcess() const { return m_remoteProcess; }

private:
    void startPendingRemote();

    QTimer m_cursorTimer;
    QPoint m_lastCursorPos;
    bool m_modalOpen = false;
    bool m_textInputFocused = false;
    bool m_browsingList = true;
    bool m_blankCursor = false;
    QPointer<QProcess> m_remoteProcess;
    QString m_remoteHost;
    QString m_pendingHost;
    bool m_quitConfirmed = false;
};
