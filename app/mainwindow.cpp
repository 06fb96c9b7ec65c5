#include "mainwindow.h"

#include "deviceaddress.h"
#include "platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaEnum>
#include <QProcess>
#include <QPushButton>
#include <QWindow>

#include <memory>
#include <utility>

MainWindow::MainWindow()
{
    m_cursorTimer.setInterval(250);
    connect(&m_cursorTimer, &QTimer::timeout, this, &MainWindow::pollCursor);
    m_cursorTimer.start();
    QCoreApplication::instance()->installEventFilter(this);
}

void MainWindow::setModalOpen(bool open)
{
    if (open == m_modalOpen)
        return;
    m_modalOpen = open;
    emit modalOpenChanged(open);
}

void MainWindow::setTextInputFocused(bool focused)
{
    if (focused == m_textInputFocused)
        return;
    m_textInputFocused = focused;
    emit textInputFocusedChanged(focused);
}

void MainWindow::setBrowsingList(bool browsing)
{
    if (browsing == m_browsingList)
        return;
    m_browsingList = browsing;
    emit browsingListChanged(browsing);
}

void MainWindow::setBlankCursor(bool blank)
{
    if (blank == m_blankCursor)
        return;
    m_blankCursor = blank;
    // Only changes get here, so every push is matched by exactly one pop.
    if (blank)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    emit blankCursorChanged();
}

bool MainWindow::remoteAvailable() const
{
    return QFileInfo::exists(remoteExecutablePath());
}

QString MainWindow::trashName() const
{
    return Platform::trashName();
}

void MainWindow::requestToggleFullScreen()
{
    emit toggleFullScreenRequested();
}
void MainWindow::requestToggleSettings()
{
    emit settingsToggleRequested();
}
void MainWindow::requestToggleLibrary()
{
    emit libraryToggleRequested();
}
void MainWindow::requestShowHelp()
{
    emit helpRequested();
}
void MainWindow::requestShowAbout()
{
    emit aboutRequested();
}
void MainWindow::requestFind()
{
    emit findRequested();
}

void MainWindow::openUserGuide()
{
    const QString path = userGuidePath();
    if (!QFileInfo::exists(path)) {
        QMessageBox::warning(this, tr("User Guide"),
                             tr("The user guide couldn't be opened. It should be in Ombrel's "
                                "install folder as Ombrel-User-Guide.pdf."),
                             QMessageBox::Ok);
        return;
    }
    if (openDocument(path))
        return;
    // The file is there but nothing on this system opens PDF files: say so, and offer the
    // folder, from where the user can open it with a program of their choice.
    QMessageBox box(QMessageBox::Warning, tr("User Guide"),
                    tr("No program to open PDF files was found. The user guide is "
                       "Ombrel-User-Guide.pdf in Ombrel's install folder."),
                    QMessageBox::Ok, this);
    QPushButton *show = box.addButton(tr("Show in Folder"), QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() == show)
        showInFolder(path);
}

bool MainWindow::openDocument(const QString &path)
{
    return Platform::openDocument(path);
}

void MainWindow::launchRemote(const QString &requested)
{
    // The host comes from the scene and ends up on a command line: only an IP address may pass,
    // and it passes in its canonical form.
    QString host;
    if (!requested.trimmed().isEmpty()) {
        host = canonicalDeviceAddress(requested);
        if (host.isEmpty()) {
            qWarning() << "MainWindow: ignoring remote-control host" << requested
                       << "(not an IP address)";
            return;
        }
    }
    QProcess *running = m_remoteProcess;
    if (!running || running->state() == QProcess::NotRunning) {
        startRemote(host);
        return;
    }
    if (!m_pendingHost.isEmpty()) {
        // A restart is already under way; the latest request wins.
        if (!host.isEmpty())
            m_pendingHost = host;
        return;
    }
    if (host.isEmpty() || host == m_remoteHost)
        return;

    m_pendingHost = host;
    // The restart follows the end of this process, however it ends: normally through finished,
    // but a process that never started, or whose object goes away first, only reports destroyed.
    auto resumed = std::make_shared<bool>(false);
    auto resume = [this, resumed] {
        if (std::exchange(*resumed, true))
            return;
        startPendingRemote();
    };
    connect(running, &QProcess::finished, this, resume);
    connect(running, &QObject::destroyed, this, resume);
    running->terminate();
    QTimer::singleShot(RemoteKillDelayMs, running, [running] {
        if (running->state() != QProcess::NotRunning)
            running->kill();
    });
}

void MainWindow::startPendingRemote()
{
    startRemote(std::exchange(m_pendingHost, QString()));
}

void MainWindow::startRemote(const QString &host)
{
    QStringList arguments;
    if (!host.isEmpty())
        arguments << QStringLiteral("--host") << host;
    m_remoteHost = host;

    auto *process = new QProcess;
    m_remoteProcess = process;
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        qWarning() << "Tarsel launch failed:"
                   << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error);
        process->deleteLater();
    });
    // Nobody reads the program's output: it goes nowhere, so it can neither pile up here nor
    // block the program on a full pipe, and it survives Ombrel exiting.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(remoteExecutablePath(), arguments, QIODevice::ReadOnly);
}

QString MainWindow::remoteExecutablePath() const
{
    return Platform::programPath(QStringLiteral("Tarsel"));
}

QString MainWindow::userGuidePath() const
{
    return Platform::besideExecutable(QStringLiteral("Ombrel-User-Guide.pdf"));
}

void MainWindow::showInFolder(const QString &path)
{
    Platform::showInFolder(path);
}

void MainWindow::confirmQuit()
{
    m_quitConfirmed = true;
    close();
}

void MainWindow::notePointerActivity()
{
    emit pointerActivity();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == this || isAncestorOf(widget))
                emit pointerActivity();
        } else if (watched->isWindowType()) {
            // A window placed in this one through a window container (the scene's view) takes
            // its keys itself; the window of this one's own widgets passes them on to a widget.
            const QWindow *top = windowHandle();
            if (top && top->isAncestorOf(static_cast<QWindow *>(watched)))
                emit pointerActivity();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const QString text = (quitPrompt && !m_quitConfirmed) ? quitPrompt() : QString();
    if (!text.isEmpty()) {
        event->ignore();
        emit quitConfirmRequested(text);
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    emit topWindowChanged();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        emit fullScreenChanged();
}

void MainWindow::pollCursor()
{
    const QPoint pos = QCursor::pos();
    if (pos == m_lastCursorPos)
        return;
    m_lastCursorPos = pos;
    if (geometry().contains(pos))
        emit pointerActivity();
}
