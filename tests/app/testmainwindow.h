#pragma once

#include "mainwindow.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// MainWindow with the files it looks for beside the executable moved to where a test wants them,
// and its cursor poll and remote process within reach.
class TestMainWindow : public MainWindow
{
public:
    QString remotePath; // null: the real place beside the executable
    QString guidePath;

    using MainWindow::pollCursor;
    using MainWindow::remoteProcess;

    QString remoteExecutablePath() const override
    {
        return remotePath.isNull() ? MainWindow::remoteExecutablePath() : remotePath;
    }
    QString userGuidePath() const override
    {
        return guidePath.isNull() ? MainWindow::userGuidePath() : guidePath;
    }
};

// Catches what the program hands to the desktop to open, instead of starting a viewer.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    explicit OpenedUrls(const QString &scheme = QStringLiteral("file")) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }

private:
    QString m_scheme;
};
