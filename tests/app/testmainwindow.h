#pragma once

#include "mainwindow.h"
#include "openedurls.h"

// MainWindow with the files it looks for beside the executable moved to where a test wants them,
// and its cursor poll and remote process within reach.
class TestMainWindow : public MainWindow
{
public:
    QString remotePath; // null: the real place beside the executable
    QString guidePath;
    bool noDocumentViewer = false; // opening a document fails, as on a system without a viewer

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
    bool openDocument(const QString &path) override
    {
        return !noDocumentViewer && MainWindow::openDocument(path);
    }
};
