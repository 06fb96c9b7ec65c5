#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Writes recording folders for tests: a tn_metadata.db with the tables info, state and flow in the
// device's layout, rows given as raw JSON bytes so that broken and odd forms can be stored too.
namespace RecordingFixture {

enum class Form { Text, Blob };

struct Metadata
{
    QByteArray info; // Json of info row infoRowId; a null array writes no row
    QByteArray state; // Json of state row 1; a null array writes no row
    Form infoForm = Form::Text;
    Form stateForm = Form::Text;
    bool stateTable = true; // false: no state table at all
    int infoRowId = 1;
};

// Creates folder (with parents) and writes its tn_metadata.db. False on any failure.
bool writeMetadata(const QString &folder, const Metadata &metadata);

// An info document {"program": <programJson>, "channel": <channelJson>} from two JSON object
// texts, for example program(R"("name":"News","season_num":2)").
QByteArray infoJson(const QByteArray &programMembers, const QByteArray &channelMembers = {});

// A readable recording with the given name, season and episode (-1 leaves the key out).
bool writeRecording(const QString &folder, const QString &name, int season = -1, int episode = -1,
                    const QByteArray &extraProgramMembers = {}, const QString &channelId = {});

// Runs the statements in order on the database at dbPath (created when missing), as a writer
// would. False when one fails.
bool runSql(const QString &dbPath, const QStringList &statements);

// Writes bytes into a file, creating its folder. False on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Every file under folder (relative path -> SHA-256 of its bytes), to compare folders byte by byte.
QMap<QString, QByteArray> folderDigest(const QString &folder);

} // namespace RecordingFixture
