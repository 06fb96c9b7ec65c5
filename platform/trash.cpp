/*
 * Moves items to the trash and works out, from an item's place there, where its record lies and
 * which original path that record names. Apart from the move itself these are pure computations on
 * paths and bytes, so restoreFromTrash can check a record before it touches any item.
 */
#include "trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace Platform {

bool moveToTrash(const QString &path, QString *pathInTrash)
{
    QString where;
    if (!QFile::moveToTrash(path, &where))
        return false;
    if (pathInTrash)
        *pathInTrash = where;
    return true;
}

QString recycleBinRecordPath(const QString &pathInTrash)
{
    const QFileInfo item(pathInTrash);
    const QString name = item.fileName();
    if (!name.startsWith(QLatin1String("$R")))
        return QString();
    // "$RAB12.txt" gives "$IAB12.txt" in the same folder.
    return item.dir().filePath(QLatin1String("$I") + name.mid(2));
}

QString trashInfoPath(const QString &pathInTrash)
{
    // Cleaning drops a trailing slash, which would otherwise leave a folder's fileName() empty.
    const QFileInfo item(QDir::cleanPath(pathInTrash));
    const QString name = item.fileName();
    const QDir files = item.dir();
    if (name.isEmpty() || files.dirName() != QLatin1String("files"))
        return QString();
    return QDir::cleanPath(files.absolutePath() + QLatin1String("/../info/") + name
                           + QLatin1String(".trashinfo"));
}

QString trashInfoOriginalPath(const QByteArray &record, const QString &topDir)
{
    bool inGroup = false;
    for (QByteArray line : record.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup || !line.startsWith("Path="))
            continue;
        // The first Path line in the group decides. With topDir "/mnt/usb", "Path=docs/a%20b"
        // gives "/mnt/usb/docs/a b".
        const QString named = QUrl::fromPercentEncoding(line.mid(5));
        if (named.isEmpty())
            return QString();
        if (QDir::isAbsolutePath(named))
            return QDir::cleanPath(named);
        if (topDir.isEmpty())
            return QString();
        return QDir::cleanPath(topDir + QLatin1Char('/') + named);
    }
    return QString();
}

} // namespace Platform
