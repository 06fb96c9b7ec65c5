/*
 * Reads one recording folder: opens its metadata database, fetches the info and state JSON, and
 * has fillRecord turn them into a RecordingInfo. The info JSON decides the outcome, since without
 * it there is no recording and broken text makes the folder unreadable. The state JSON is
 * optional, and any trouble with it just leaves its fields at their defaults. The small helpers
 * accept the different forms in which times, numbers and text may be stored.
 */
#include "localrecordingreader.h"

#include "metadataconnection.h"
#include "recordingfields.h"
#include "recordinginfo.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringBuilder>

namespace {

// Seconds up to this value, milliseconds above it.
constexpr qint64 kLargestSecondsValue = Q_INT64_C(100000000000);

QDateTime fromEpochNumber(qint64 n, const LocalTimes &times)
{
    // 1700000000 is below the limit and read as seconds; 1700000000000 is above it and read as
    // milliseconds. Both mean the same moment.
    return n <= kLargestSecondsValue ? times.fromSecs(n) : times.fromMSecs(n);
}

QDateTime startTime(const QJsonValue &value, const LocalTimes &times)
{
    if (value.isString()) {
        const QString text = value.toString();
        // ISO text is tried first, then a plain decimal number stored as text. If neither fits,
        // the result is an invalid date and the recording is still read.
        const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
        if (iso.isValid())
            return times.fromMSecs(iso.toMSecsSinceEpoch());
        bool ok = false;
        const qint64 n = text.toLongLong(&ok, 10);
        return ok ? fromEpochNumber(n, times) : QDateTime();
    }
    qint64 n = 0;
    if (jsonWholePart(value, &n))
        return fromEpochNumber(n, times);
    return QDateTime();
}

QDateTime airDate(const QJsonValue &value, const LocalTimes &times)
{
    qint64 n = 0;
    // Zero stands for no air date, not for the first day of the epoch.
    if (!jsonWholePart(value, &n) || n == 0)
        return QDateTime();
    // The day is taken in UTC. 86400 is midnight UTC at the start of the epoch's second day; read
    // in a zone west of Greenwich, it would fall on the day before.
    const QDate date = QDateTime::fromSecsSinceEpoch(n, Qt::UTC).date();
    if (!date.isValid())
        return QDateTime();
    return times.midnight(date);
}

// The reader's warning: logged, or handed to the caller to log.
void warn(QString *warning, QLatin1String what, const QString &dbPath, const QString &detail)
{
    const QString line = QLatin1String("readLocalRecording: ") + what + QLatin1Char(' ') + dbPath
            + QLatin1String(" : ") + detail;
    if (warning)
        *warning = line;
    else
        qWarning().noquote() << line;
}

// Some writers store the JSON as a C string in a blob, NUL terminator included.
QByteArray withoutTrailingNuls(QByteArray bytes)
{
    // Qt's JSON parser reports an error for extra bytes after the document, so the terminators
    // have to go. Only those at the end are removed: "{}" followed by two NULs becomes two bytes.
    qsizetype n = bytes.size();
    while (n > 0 && bytes.at(n - 1) == '\0')
        --n;
    bytes.truncate(n);
    return bytes;
}

void setChannel(RecordingInfo *info, const QString &idText)
{
    bool ok = false;
    // The id is hexadecimal text. If it is empty or malformed, the version and channel keep the
    // values they had.
    const quint64 id = idText.toULongLong(&ok, 16);
    if (!ok)
        return;
    // The top 4 bits hold the version, bits 12 to 23 the major number and bits 0 to 11 the minor.
    // 1000000000007001 gives version 1, major 7 and minor 1, shown as "7.1 (ATSC-1)".
    const int version = int(id >> 60);
    const int major = int((id >> 12) & 0xfff);
    const int minor = int(id & 0xfff);
    info->atscVersion = version;
    info->channel = QString::number(major) % QLatin1Char('.') % QString::number(minor)
            % QLatin1String(" (ATSC-") % QString::number(version) % QLatin1Char(')');
}

FolderRead fillRecord(const QString &folderPath, const QString &dbPath, const QByteArray &infoBytes,
                      const QByteArray &stateBytes, const LocalTimes &times, RecordingInfo *info,
                      QString *warning)
{
    // No description is not an error, so the folder is passed over without a warning.
    if (infoBytes.isEmpty())
        return FolderRead::NotRecording;

    QJsonParseError parseError;
    const QJsonDocument infoDoc = QJsonDocument::fromJson(infoBytes, &parseError);
    if (!infoDoc.isObject()) {
        // An array parses without error; it is still not a description.
        warn(warning, QLatin1String("JSON parse failed for"), dbPath, parseError.errorString());
        return FolderRead::Unreadable;
    }
    const QJsonObject infoObject = infoDoc.object();
    // A missing or wrongly typed member becomes an empty object, so the lookups below fall back to
    // defaults instead of failing.
    const QJsonObject program = infoObject.value(QLatin1String("program")).toObject();
    const QJsonObject channel = infoObject.value(QLatin1String("channel")).toObject();
    const QJsonObject state = QJsonDocument::fromJson(stateBytes).object();

    info->name = program.value(QLatin1String("name")).toString();
    info->title = program.value(QLatin1String("title")).toString();
    info->description = program.value(QLatin1String("description")).toString();

    const QJsonValue numSeconds = state.value(QLatin1String("num_seconds"));
    // The length in the state wins over the programme's planned duration. A stored 0 counts as
    // present; only a missing or null value falls back.
    info->duration = jsonSeconds(numSeconds.isUndefined() || numSeconds.isNull()
                                         ? program.value(QLatin1String("duration"))
                                         : numSeconds);
    info->position = jsonSeconds(state.value(QLatin1String("position")));
    info->isPartial = jsonTruth(state.value(QLatin1String("partial")));
    // Needs duration and position, so both must be filled in before this.
    info->watched = isWatched(isPlayedState(state.value(QLatin1String("play_state")).toString()),
                              info->duration, info->position);

    setSeasonEpisode(info, jsonValueText(program.value(QLatin1String("season_num"))),
                     jsonValueText(program.value(QLatin1String("episode_num"))));

    info->recordedAt = startTime(program.value(QLatin1String("start_time")), times);
    info->airDate = airDate(program.value(QLatin1String("air_date")), times);

    info->seriesId = jsonWholeNumber(program.value(QLatin1String("series_id")));
    info->eventId = jsonWholeNumber(program.value(QLatin1String("event_id")));
    info->programId = jsonWholeNumber(program.value(QLatin1String("program_id")));
    info->isSeries = info->seriesId != 0;
    info->deviceId = program.value(QLatin1String("device_id")).toString();

    setChannel(info, channel.value(QLatin1String("id")).toString());

    info->path = folderPath;
    const QString masterPath = folderPath + QLatin1String("/master.m3u8");
    // Set even if the playlist is absent; hasPlaylist tells whether the file was there.
    info->masterUrl = QUrl::fromLocalFile(masterPath);
    info->hasPlaylist = QFileInfo::exists(masterPath);
    const QString posterPath = folderPath + QLatin1String("/poster.png");
    if (QFileInfo::exists(posterPath))
        info->posterUrl = QUrl::fromLocalFile(posterPath);
    return FolderRead::Recording;
}

} // namespace

bool readInfoJson(const MetadataConnection &connection, QByteArray *json, QString *error)
{
    // False means that the query itself failed. A null value is a success, and fillRecord later
    // treats it as no recording.
    if (!connection.firstValue("SELECT Json FROM info WHERE ID=1", json, error))
        return false;
    if (!json->isNull())
        *json = withoutTrailingNuls(*json);
    return true;
}

QByteArray readStateJson(const MetadataConnection &connection)
{
    QByteArray json;
    QString error;
    // A missing state table and a failed query both give empty bytes, and the error text is
    // dropped because a recording is usable without its state.
    if (!connection.isOrdinaryTable(QStringLiteral("state"))
        || !connection.firstValue("SELECT Json FROM state WHERE ID=1", &json, &error))
        return QByteArray();
    return withoutTrailingNuls(json);
}

bool readLocalRecording(const QString &folderPath, RecordingInfo *info)
{
    // Folders without a recording and unreadable ones both come back as false; callers that need
    // to tell them apart use readLocalRecordingFolder.
    return readLocalRecordingFolder(folderPath, info, LocalTimes()) == FolderRead::Recording;
}

FolderRead readLocalRecordingFolder(const QString &folderPath, RecordingInfo *info,
                                    const LocalTimes &times, QString *warning)
{
    const QString dbPath = folderPath + QLatin1String("/tn_metadata.db");

    // Declared outside the block so that the bytes outlive the connection, which is gone before
    // the JSON is parsed and the other files are checked.
    QByteArray infoBytes;
    QByteArray stateBytes;
    {
        // A read-only open fails for a missing file; only then is it worth asking whether the
        // folder has a metadata file at all (no message when it has none).
        MetadataConnection connection(QStringLiteral("libscan-"), dbPath);
        if (!connection.isOpen()) {
            if (!QFileInfo::exists(dbPath))
                return FolderRead::NotRecording;
            warn(warning, QLatin1String("cannot open"), dbPath, connection.errorText());
            return FolderRead::Unreadable;
        }
        QString error;
        if (!readInfoJson(connection, &infoBytes, &error)) {
            warn(warning, QLatin1String("query failed for"), dbPath, error);
            return FolderRead::Unreadable;
        }
        stateBytes = readStateJson(connection);
    }
    return fillRecord(folderPath, dbPath, infoBytes, stateBytes, times, info, warning);
}
