/*
 * Chooses the Qt Quick Controls style, opens documents and builds paths beside the executable,
 * with Windows differences settled at compile time. controlsStyle gathers the import folders and
 * leaves the choice to chooseControlsStyle, which looks only at the folders it is given. Paths
 * based on applicationDirPath need a QCoreApplication to exist first.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace Platform {

QString chooseControlsStyle(const QStringList &qmlImportPaths)
{
    const QString fluent = QStringLiteral("FluentWinUI3");
    for (const QString &dir : qmlImportPaths) {
        // An empty entry would make the path below start at the root of the file system.
        if (dir.isEmpty())
            continue;
        if (QFileInfo::exists(dir + QStringLiteral("/QtQuick/Controls/") + fluent
                              + QStringLiteral("/qmldir")))
            return fluent;
    }
    return QStringLiteral("Basic");
}

QString controlsStyle()
{
    QStringList paths{QLibraryInfo::path(QLibraryInfo::QmlImportsPath),
                      QCoreApplication::applicationDirPath() + QStringLiteral("/qml")};
    // An unset variable adds nothing; the separator is ":" on Unix and ";" on Windows.
    for (const char *var : {"QML_IMPORT_PATH", "QML2_IMPORT_PATH"})
        paths += qEnvironmentVariable(var).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return chooseControlsStyle(paths);
}

bool openDocument(const QString &path)
{
    // The opener may report success before it finds out that no program takes the file.
    if (!hasDefaultApplication(QMimeDatabase().mimeTypeForFile(path).name()))
        return false;
    // The path is made absolute because fromLocalFile would turn a relative one into a relative
    // URL.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QString besideExecutable(const QString &fileName)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName;
}

QString trashName()
{
#ifdef Q_OS_WIN
    return QCoreApplication::translate("Platform", "Recycle Bin");
#else
    return QCoreApplication::translate("Platform", "Trash");
#endif
}

QString programPath(const QString &baseName)
{
#ifdef Q_OS_WIN
    return besideExecutable(baseName + QStringLiteral(".exe"));
#else
    return besideExecutable(baseName);
#endif
}

} // namespace Platform
