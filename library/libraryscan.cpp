/*
 * Reads each sub-folder of a library root into a record, ordering twice: folder names before
 * reading, then the records by library order.
 */
#include "libraryscan.h"

#include "localrecordingreader.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

bool libraryLessThan(const RecordingInfo &a, const RecordingInfo &b)
{
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0;
    if (a.season != b.season)
        return a.season < b.season;
    return a.episode < b.episode;
}

QList<RecordingInfo> scanLocalFolder(const QString &rootPath)
{
    const QDir root(rootPath);
    if (!root.exists()) {
        qWarning().noquote() << "scanLocalFolder: library root does not exist:" << rootPath;
        return {};
    }
    // No QDir::Hidden: dot folders such as the download staging folder stay out.
    QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end()); // UTF-16 code units: uppercase before lowercase

    QList<RecordingInfo> recordings;
    recordings.reserve(names.size());
    for (const QString &name : std::as_const(names)) {
        // A fresh record per folder: a failed read may leave it partly filled, and it is then
        // dropped with this iteration.
        RecordingInfo info;
        if (readLocalRecording(root.absoluteFilePath(name), &info))
            recordings.append(std::move(info));
    }
    // Has to be stable, so that records equal in name, season and episode stay in the folder-name
    // order made above.
    std::stable_sort(recordings.begin(), recordings.end(), libraryLessThan);
    return recordings;
}
