/*
 * Writes recording folders with a metadata database into a temporary directory, reads them back
 * and compares the resulting RecordingInfo with what each row expects. init() gives each row a
 * fresh directory and makes unannounced warnings fail the test, so a test that provokes one has to
 * announce it before the read; cleanup() checks that no connection with the reader's prefix stays
 * registered. The field tests build their databases through RecordingFixture and pick the member
 * to compare with field(). The later tests alter databases with SQL or use MetadataConnection
 * directly, to check read-only access, refused views and virtual tables, limits on time and size,
 * and folder names with URI characters.
 */
#include "localrecordingreader.h"
#include "metadataconnection.h"
#include "recordingfields.h"
#include "recordingfixture.h"
#include "recordinginfo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using RecordingFixture::Form;
using RecordingFixture::Metadata;

namespace {

// Fetches a member by the name a table row gives, as a QVariant, so that one test body can serve
// fields of different types.
QVariant field(const RecordingInfo &r, const QByteArray &name)
{
    // Static, so the table is built on the first call and then shared by the rows.
    static const QHash<QByteArray, std::function<QVariant(const RecordingInfo &)>> fields{
            {"name", [](auto &r) { return QVariant(r.name); }},
            {"title", [](auto &r) { return QVariant(r.title); }},
            {"description", [](auto &r) { return QVariant(r.description); }},
            {"seasonEpisode", [](auto &r) { return QVariant(r.seasonEpisode); }},
            {"season", [](auto &r) { return QVariant(r.season); }},
            {"episode", [](auto &r) { return QVariant(r.episode); }},
            {"seriesId", [](auto &r) { return QVariant(r.seriesId); }},
            {"isSeries", [](auto &r) { return QVariant(r.isSeries); }},
            {"eventId", [](auto &r) { return QVariant(r.eventId); }},
            {"programId", [](auto &r) { return QVariant(r.programId); }},
            {"deviceId", [](auto &r) { return QVariant(r.deviceId); }},
            {"channel", [](auto &r) { return QVariant(r.channel); }},
            {"atscVersion", [](auto &r) { return QVariant(r.atscVersion); }},
            {"recordedAt", [](auto &r) { return QVariant(r.recordedAt); }},
            {"airDate", [](auto &r) { return QVariant(r.airDate); }},
            {"duration", [](auto &r) { return QVariant(r.duration); }},
            {"position", [](auto &r) { return QVariant(r.position); }},
            {"isPartial", [](auto &r) { return QVariant(r.isPartial); }},
            {"watched", [](auto &r) { return QVariant(r.watched); }},
    };
    // A name missing from the table yields an empty std::function, and calling that throws
    // std::bad_function_call. A row for a new field therefore needs an entry above first.
    return fields.value(name)(r);
}

QDateTime secs(qint64 s)
{
    return QDateTime::fromSecsSinceEpoch(s);
}

// Built in local time, because an air date is expected as the midnight that starts that day in the
// local zone.
QDateTime localMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// A file that cannot be opened gives an empty array, which differs from any real hash: SHA-256 has
// 32 bytes even for an empty file.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

const QByteArray kNoState; // null: no state row

} // namespace

// init() and cleanup() are names Qt Test reserves: it runs them around each test and each data row
// and does not count them as tests. The other slots pair up by the _data suffix.
class TestRecordingReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshRecordHasDefaults();
    void watchedRule_data();
    void watchedRule();

    void fields_data();
    void fields();
    void storageForms_data();
    void storageForms();
    void stateFallbacks_data();
    void stateFallbacks();
    void folderFiles();
    void notARecording_data();
    void notARecording();

    void connectionIsReadOnlyWithUntrustedSchema();
    void craftedSchemaRunsNothing();
    void refusedMetadata_data();
    void refusedMetadata();
    void statementDeadlineAndValueLimit();
    void oddFolderNames_data();
    void oddFolderNames();

private:
    // Only forms the path and creates nothing; writing the folder is left to the test.
    QString folder(const QString &name = QStringLiteral("rec")) const
    {
        return m_dir->filePath(name);
    }
    // Held by pointer so that init() can replace it. Destroying a QTemporaryDir deletes the
    // directory with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRecordingReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The pattern matches any text, so a warning that was not announced with ignoreMessage() fails
    // the test. Tests that expect silence rely on this without saying so. The setting ends with
    // the test function, which is why it is made here and not once.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// QSqlDatabase registers connections by name for the whole process, so one left behind would
// outlive its test and could hold a file open in a directory that is about to go.
void TestRecordingReader::cleanup()
{
    // Every path through the reader removes its connection.
    for (const QString &name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QLatin1String("libscan-")), qPrintable(name));
    // Comes after the check because open database files can keep a directory from being deleted on
    // some platforms.
    m_dir.reset();
}

void TestRecordingReader::freshRecordHasDefaults()
{
    const RecordingInfo r;
    // Unknown is -1 for these three, while ids, lengths and sizes start at 0. Rows elsewhere rely
    // on it, such as "season missing", which expects -1.
    QCOMPARE(r.season, -1);
    QCOMPARE(r.episode, -1);
    QCOMPARE(r.atscVersion, -1);
    QVERIFY(r.name.isEmpty() && r.title.isEmpty() && r.description.isEmpty()
            && r.seasonEpisode.isEmpty() && r.channel.isEmpty() && r.path.isEmpty()
            && r.deviceId.isEmpty() && r.driveBasename.isEmpty() && r.thumbName.isEmpty());
    QVERIFY(r.recordedAt.isNull() && r.airDate.isNull());
    QVERIFY(r.masterUrl.isEmpty() && r.posterUrl.isEmpty());
    QCOMPARE(r.seriesId + r.eventId + r.programId + r.numBytes, 0);
    QCOMPARE(r.duration + r.position, 0);
    QCOMPARE(r.entryId + r.playId, 0u);
    QVERIFY(!r.isSeries && !r.hasPlaylist && !r.isRecording && !r.isEncrypted && !r.isPartial
            && !r.watched && !r.isNew);
}

void TestRecordingReader::watchedRule_data()
{
    QTest::addColumn<QString>("playState");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("watched");

    // Without a duration there is no end to be near, so even position 5000 says nothing.
    QTest::newRow("no duration, any position") << "" << 0 << 5000 << false;
    QTest::newRow("100 s at 89") << "" << 100 << 89 << false;
    // Watched starts 10 s before the end: 100 - 10 = 90 counts, 89 does not.
    QTest::newRow("100 s at 90") << "" << 100 << 90 << true;
    QTest::newRow("100 s past the end") << "" << 100 << 150 << true;
    // For a recording shorter than 10 s the line falls below zero, 5 - 10 = -5, so it counts as
    // watched from position 0.
    QTest::newRow("5 s at 0") << "" << 5 << 0 << true;
    // The play state settles it alone, with no duration or position needed.
    QTest::newRow("played") << "played" << 0 << 0 << true;
    QTest::newRow("Played") << "Played" << 3600 << 0 << true;
    QTest::newRow("PLAYED") << "PLAYED" << 3600 << 0 << true;
    QTest::newRow("stopped") << "stopped" << 3600 << 0 << false;
    // Case is ignored, but the whole text has to match; a trailing blank is not trimmed.
    QTest::newRow("played with blank") << "played " << 3600 << 0 << false;
}

void TestRecordingReader::watchedRule()
{
    QFETCH(QString, playState);
    QFETCH(int, duration);
    QFETCH(int, position);
    QFETCH(bool, watched);
    QCOMPARE(isWatched(isPlayedState(playState), duration, position), watched);
}

void TestRecordingReader::fields_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("expected");

    const QDateTime instant = secs(1700000000);
    const QDateTime null;
    // The arguments come in another order than the columns so that rows without state or channel
    // can stop early. The default state is a row holding an empty object; kNoState leaves the row
    // out, which is a different case.
    auto row = [](const char *name, const QByteArray &program, const QByteArray &field,
                  const QVariant &expected, const QByteArray &state = "{}",
                  const QByteArray &channel = "") {
        QTest::newRow(name) << program << channel << state << field << expected;
    };

    // start_time forms
    row("start number", R"("start_time":1700000000)", "recordedAt", instant);
    row("start string", R"("start_time":"1700000000")", "recordedAt", instant);
    row("start millis number", R"("start_time":1700000000000)", "recordedAt", instant);
    row("start millis string", R"("start_time":"1700000000000")", "recordedAt", instant);
    row("start ISO with zone", R"("start_time":"2023-11-14T22:13:20Z")", "recordedAt", instant);
    row("start ISO offset", R"("start_time":"2023-11-14T23:13:20+01:00")", "recordedAt", instant);
    // Without a zone the text is local time, so the expected value is built from local parts. It
    // equals instant only where the local offset is zero.
    row("start ISO local", R"("start_time":"2023-11-14T22:13:20")", "recordedAt",
        QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20)));
    row("start fraction", R"("start_time":1700000000.9)", "recordedAt", instant);
    // Zero is kept as the start of 1970 here, unlike in the device's list, where a start_time of 0
    // gives null.
    row("start zero", R"("start_time":0)", "recordedAt", secs(0));
    // Large numbers are taken as milliseconds, but 10^11 is still seconds, while 1700000000000 in
    // the rows above is divided by 1000.
    row("start 1e11 is seconds", R"("start_time":100000000000)", "recordedAt",
        secs(Q_INT64_C(100000000000)));
    row("start junk", R"("start_time":"soon")", "recordedAt", null);
    row("start bool", R"("start_time":true)", "recordedAt", null);
    row("start object", R"("start_time":{"s":1})", "recordedAt", null);
    row("start missing", R"("name":"x")", "recordedAt", null);

    // air_date forms
    row("air number", R"("air_date":1699920000)", "airDate", localMidnight(2023, 11, 14));
    // 22:13:19 UTC on the same day: the time of day is dropped.
    row("air mid-day", R"("air_date":1699999999)", "airDate", localMidnight(2023, 11, 14));
    // Zero means no air date, although start_time accepts it.
    row("air zero", R"("air_date":0)", "airDate", null);
    row("air string", R"("air_date":"2024-03-05")", "airDate", null);
    // A string is refused even when it holds a usable number; start_time is more lenient.
    row("air numeric string", R"("air_date":"1699920000")", "airDate", null);
    row("air missing", R"("name":"x")", "airDate", null);
    // No integer type holds 1e300, so the value must be rejected before it is converted.
    row("air out of range", R"("air_date":1e300)", "airDate", null);

    // channel id forms
    row("channel ATSC 3", "", "channel", "7.1 (ATSC-3)", "{}", R"("id":"3000000000007001")");
    row("channel ATSC 3 version", "", "atscVersion", 3, "{}", R"("id":"3000000000007001")");
    // The digits are hex, so 002 and 00f make 2.15.
    row("channel ATSC 1", "", "channel", "2.15 (ATSC-1)", "{}", R"("id":"100000000000200f")");
    row("channel ATSC 1 version", "", "atscVersion", 1, "{}", R"("id":"100000000000200f")");
    // fff is 4095, the largest value three hex digits can hold, here for both parts.
    row("channel lower-case hex", "", "channel", "4095.4095 (ATSC-3)", "{}",
        R"("id":"3000000000ffffff")");
    row("channel empty", "", "channel", "", "{}", R"("id":"")");
    row("channel empty version", "", "atscVersion", -1, "{}", R"("id":"")");
    // An id that is not hex gives neither a text nor a version, the same as an empty one.
    row("channel not hex", "", "channel", "", "{}", R"("id":"zz")");
    row("channel not hex version", "", "atscVersion", -1, "{}", R"("id":"zz")");
    // The id has to be a string. The digits 7001 would parse as hex, but a JSON number is not
    // accepted.
    row("channel number id", "", "atscVersion", -1, "{}", R"("id":7001)");

    // season and episode forms
    row("season number, episode string", R"("season_num":2,"episode_num":"05")", "seasonEpisode",
        "S2E05");
    row("season 2 of S2E05", R"("season_num":2,"episode_num":"05")", "season", 2);
    row("episode 5 of S2E05", R"("season_num":2,"episode_num":"05")", "episode", 5);
    // An empty episode counts as missing and leaves the label empty, but the season number is
    // still set.
    row("episode empty", R"("season_num":"2","episode_num":"")", "seasonEpisode", "");
    row("season without episode", R"("season_num":"2","episode_num":"")", "season", 2);
    row("episode stays -1", R"("season_num":"2","episode_num":"")", "episode", -1);
    row("texts not numbers", R"("season_num":"x","episode_num":"y")", "seasonEpisode", "SxEy");
    row("text season stays -1", R"("season_num":"x","episode_num":"y")", "season", -1);
    // The label shows the fraction as it is; it is not rounded to a whole season.
    row("fraction season", R"("season_num":2.5,"episode_num":1)", "seasonEpisode", "S2.5E1");
    row("season missing", R"("episode_num":3)", "season", -1);

    // duration, position and the state object
    row("duration from state", R"("duration":60)", "duration", 1800, R"({"num_seconds":1800})");
    row("state zero wins", R"("duration":60)", "duration", 0, R"({"num_seconds":0})");
    row("null num_seconds", R"("duration":60)", "duration", 60, R"({"num_seconds":null})");
    row("no state row", R"("duration":60)", "duration", 60, kNoState);
    row("duration string", R"("duration":"90")", "duration", 90, kNoState);
    row("duration rounded", R"("duration":59.5)", "duration", 60, kNoState);
    row("position", "", "position", 42, R"({"position":42})");
    row("position missing", "", "position", 0, R"({"partial":true})");
    // Out of an int's range a length or position is unknown; narrowed it would wrap.
    row("duration past 2^32", R"("duration":4294967301)", "duration", 0, kNoState);
    // 2^31 is one more than the largest int. An unusable num_seconds gives 0 and does not fall
    // back to the 60 of the program, unlike a null one.
    row("num_seconds of 2^31", R"("duration":60)", "duration", 0, R"({"num_seconds":2147483648})");
    // 2^32 + 100, which would wrap to a believable position of 100. The next row sends it as a
    // string, so that path needs the same range check.
    row("position past 2^32", "", "position", 0, R"({"position":4294967396})");
    row("position string past 2^32", "", "position", 0, R"({"position":"4294967396"})");
    row("partial", "", "isPartial", true, R"({"partial":true})");
    row("partial missing", "", "isPartial", false, "{}");
    row("played any case", R"("duration":3600)", "watched", true, R"({"play_state":"Played"})");
    row("stopped early", R"("duration":3600)", "watched", false,
        R"({"play_state":"stopped","position":3589})");
    row("position near end", R"("duration":3600)", "watched", true, R"({"position":3590})");
    // 10 - 10 = 0, so the default position 0 already counts as near the end, even without a state
    // row.
    row("short, no state", R"("duration":10)", "watched", true, kNoState);

    // ids and texts
    row("series id", R"("series_id":4242)", "seriesId", qint64(4242));
    row("series flag", R"("series_id":4242)", "isSeries", true);
    row("series zero", R"("series_id":0)", "isSeries", false);
    // Beyond 64 bits an id is none, not one value shared by every such recording.
    row("series id at 2^63", R"("series_id":9223372036854775808)", "seriesId", qint64(0));
    row("series id at 2^63 is no series", R"("series_id":9223372036854775808)", "isSeries", false);
    row("series id far beyond", R"("series_id":1e30)", "seriesId", qint64(0));
    row("event id below -2^63", R"("event_id":-1e19)", "eventId", qint64(0));
    // 2^53 + 1 is the first whole number a double cannot hold; read through one, it would come out
    // as 9007199254740992. The id therefore has to be read as an integer, from a number as well as
    // from a string.
    row("event id above 2^53", R"("event_id":9007199254740993)", "eventId",
        Q_INT64_C(9007199254740993));
    row("event id as string", R"("event_id":"9007199254740993")", "eventId",
        Q_INT64_C(9007199254740993));
    row("program id", R"("program_id":9001)", "programId", qint64(9001));
    row("device id", R"("device_id":"10a1b2c3")", "deviceId", "10a1b2c3");
    row("name", R"("name":"News")", "name", "News");
    // Texts are not made from numbers here, whereas the device's list turns a name of 12.6 into
    // "13".
    row("name not a string", R"("name":5)", "name", "");
    row("title", R"("title":"Pilot")", "title", "Pilot");
    row("description", R"("description":"Synopsis")", "description", "Synopsis");
}

void TestRecordingReader::fields()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, channel);
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, field);
    QFETCH(QVariant, expected);

    Metadata metadata;
    metadata.info = RecordingFixture::infoJson(program, channel);
    metadata.state = state;
    QVERIFY(RecordingFixture::writeMetadata(folder(), metadata));

    RecordingInfo info;
    QVERIFY(readLocalRecording(folder(), &info));
    // The leading :: reaches the helper, which the fetched variable field hides.
    const QVariant actual = ::field(info, field);
    // Comparing the variants would show equal instants only. Dates are taken apart so that a
    // result in UTC, or with another offset, fails as well.
    if (expected.typeId() == QMetaType::QDateTime) {
        const QDateTime want = expected.toDateTime();
        const QDateTime got = actual.toDateTime();
        // Settled first, since a null date has no local date or time to compare.
        QCOMPARE(got.isNull(), want.isNull());
        if (!want.isNull()) {
            // The same instant, showing local time.
            const QDateTime local = want.toLocalTime();
            QCOMPARE(got, want);
            QCOMPARE(got.date(), local.date());
            QCOMPARE(got.time(), local.time());
            QCOMPARE(got.offsetFromUtc(), local.offsetFromUtc());
        }
    } else {
        QCOMPARE(actual, expected);
    }
}

void TestRecordingReader::storageForms_data()
{
    QTest::addColumn<Form>("infoForm");
    QTest::addColumn<Form>("stateForm");
    QTest::addColumn<int>("trailingNuls"); // after the JSON of each blob, as C-string writers leave it
    // An SQLite column can hold text in one row and a blob in another, so the reader has to take
    // both JSON values in either form and in any mix.
    QTest::newRow("text/text") << Form::Text << Form::Text << 0;
    QTest::newRow("blob/text") << Form::Blob << Form::Text << 0;
    QTest::newRow("text/blob") << Form::Text << Form::Blob << 0;
    QTest::newRow("blob/blob") << Form::Blob << Form::Blob << 0;
    // The NUL bytes are not part of the JSON, and a parser given the full blob would see stray
    // characters after the closing brace.
    QTest::newRow("blobs with a trailing NUL") << Form::Blob << Form::Blob << 1;
    QTest::newRow("blobs with NUL padding") << Form::Blob << Form::Blob << 5;
}

void TestRecordingReader::storageForms()
{
    QFETCH(Form, infoForm);
    QFETCH(Form, stateForm);
    QFETCH(int, trailingNuls);
    Metadata metadata;
    metadata.info = RecordingFixture::infoJson(R"("name":"Caf\u00e9 \u00e9t\u00e9")")
            + QByteArray(trailingNuls, '\0');
    metadata.state = R"({"position":77,"play_state":"stopped"})" + QByteArray(trailingNuls, '\0');
    metadata.infoForm = infoForm;
    metadata.stateForm = stateForm;
    QVERIFY(RecordingFixture::writeMetadata(folder(), metadata));

    RecordingInfo info;
    QVERIFY(readLocalRecording(folder(), &info));
    QCOMPARE(info.name, QString::fromUtf8("Café été"));
    // The position comes from the state row, so this shows that the second value was read as well
    // and not passed over as broken.
    QCOMPARE(info.position, 77);
}

void TestRecordingReader::stateFallbacks_data()
{
    QTest::addColumn<bool>("stateTable");
    QTest::addColumn<QByteArray>("state");
    QTest::newRow("no state table") << false << QByteArray();
    // A null array means no state row, while the empty one in the last row means a row with empty
    // text. The two are equal under == and differ only in isNull().
    QTest::newRow("no state row") << true << QByteArray();
    QTest::newRow("broken state") << true << QByteArray("{\"position\":");
    // Valid JSON of the wrong kind: the state has to be an object.
    QTest::newRow("array state") << true << QByteArray("[1,2]");
    QTest::newRow("empty state") << true << QByteArray("");
}

void TestRecordingReader::stateFallbacks()
{
    QFETCH(bool, stateTable);
    QFETCH(QByteArray, state);
    Metadata metadata;
    metadata.info = RecordingFixture::infoJson(R"("name":"News","duration":1800)");
    metadata.stateTable = stateTable;
    metadata.state = state;
    QVERIFY(RecordingFixture::writeMetadata(folder(), metadata));

    RecordingInfo info;
    // The state is optional. Whatever is wrong with it, the recording stays readable and, as
    // init() fails the test on warnings, nothing is logged either.
    QVERIFY(readLocalRecording(folder(), &info));
    QCOMPARE(info.name, QStringLiteral("News"));
    // Taken from the program, as the state offers no num_seconds.
    QCOMPARE(info.duration, 1800);
    QCOMPARE(info.position, 0);
    QVERIFY(!info.isPartial);
    QVERIFY(!info.watched);
}

void TestRecordingReader::folderFiles()
{
    const QString path = folder();
    QVERIFY(RecordingFixture::writeRecording(path, QStringLiteral("News")));
    // The URL is expected whether or not the file exists; hasPlaylist tells if it is there. The
    // poster works the other way, and its URL stays empty until there is a file.
    const QUrl master = QUrl::fromLocalFile(path + QStringLiteral("/master.m3u8"));

    RecordingInfo bare;
    QVERIFY(readLocalRecording(path, &bare));
    QCOMPARE(bare.path, path);
    QCOMPARE(bare.masterUrl, master);
    QVERIFY(!bare.hasPlaylist);
    QVERIFY(bare.posterUrl.isEmpty());

    QVERIFY(RecordingFixture::writeFile(path + QStringLiteral("/master.m3u8"), "#EXTM3U\n"));
    QVERIFY(RecordingFixture::writeFile(path + QStringLiteral("/poster.png"), "png"));
    RecordingInfo full;
    // The same folder is read again, so files added since the first read have to be noticed.
    QVERIFY(readLocalRecording(path, &full));
    QCOMPARE(full.masterUrl, master);
    QVERIFY(full.hasPlaylist);
    QCOMPARE(full.posterUrl, QUrl::fromLocalFile(path + QStringLiteral("/poster.png")));
}

void TestRecordingReader::notARecording_data()
{
    QTest::addColumn<QByteArray>("dbBytes"); // non-null: write these bytes as the database
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<int>("infoRowId");
    QTest::addColumn<QString>("warning"); // regular expression; empty: no message at all

    // A row id of -1 with no bytes writes nothing, so the folder exists but is empty. An ordinary
    // folder like that must be passed over in silence.
    QTest::newRow("no database") << QByteArray() << QByteArray() << -1 << QString();
    // The program sits in row 2, while the reader looks for row 1; this too is no recording and
    // gives no message.
    QTest::newRow("no row 1") << QByteArray() << QByteArray("{\"program\":{}}") << 2 << QString();
    QTest::newRow("empty Json") << QByteArray() << QByteArray("") << 1 << QString();
    // An array is valid JSON, so there is no parser error to quote and the pattern stops at the
    // colon. Broken JSON in the next row must bring an error text after it.
    QTest::newRow("array JSON") << QByteArray() << QByteArray("[1,2]") << 1
                                << "^readLocalRecording: JSON parse failed for .*/tn_metadata.db : ";
    QTest::newRow("broken JSON") << QByteArray() << QByteArray("{broken") << 1
                                 << "^readLocalRecording: JSON parse failed for .*/tn_metadata.db : .+";
    // SQLite does not look at a file's header until it first needs the content, so the bytes may
    // be refused on opening or by the first query. The pattern takes either.
    QTest::newRow("not a database")
            << QByteArray("this is not an SQLite file, just text......") << QByteArray() << 1
            << "^readLocalRecording: (cannot open|query failed for) .*/tn_metadata.db : .+";
}

void TestRecordingReader::notARecording()
{
    QFETCH(QByteArray, dbBytes);
    QFETCH(QByteArray, info);
    QFETCH(int, infoRowId);
    QFETCH(QString, warning);

    const QString path = folder();
    QVERIFY(QDir().mkpath(path));
    if (!dbBytes.isNull()) {
        QVERIFY(RecordingFixture::writeFile(path + QStringLiteral("/tn_metadata.db"), dbBytes));
    } else if (infoRowId > 0) {
        Metadata metadata;
        metadata.info = info;
        metadata.infoRowId = infoRowId;
        QVERIFY(RecordingFixture::writeMetadata(path, metadata));
    }
    // Has to precede the read. An announced message that never comes fails the test too, so the
    // warning is required and not just tolerated.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

    RecordingInfo r;
    QVERIFY(!readLocalRecording(path, &r));
}

void TestRecordingReader::connectionIsReadOnlyWithUntrustedSchema()
{
    QVERIFY(RecordingFixture::writeRecording(folder(), QStringLiteral("News")));
    const QString dbPath = folder() + QStringLiteral("/tn_metadata.db");
    QString name;
    {
        // The inner scope ends the connection, so that the check after it can see the name gone
        // from QSqlDatabase.
        MetadataConnection connection(QStringLiteral("libscan-"), dbPath);
        QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
        name = connection.connectionName();
        QVERIFY(name.startsWith(QLatin1String("libscan-")));
        QVERIFY(!name.contains(QLatin1Char('{')));
        QVERIFY(QSqlDatabase::contains(name));

        // Declared after the connection and so destroyed before it. A query still alive when its
        // connection is removed makes Qt print a warning, which would fail the test.
        QSqlQuery query(connection.database());
        QVERIFY(query.exec(QStringLiteral("PRAGMA trusted_schema")) && query.next());
        // With trusted_schema at 0 SQLite will not run functions and virtual tables from inside
        // views or triggers unless they are marked harmless.
        QCOMPARE(query.value(0).toInt(), 0);
        // Both a change to the schema and one to a row have to fail on a connection that only
        // reads.
        QVERIFY(!query.exec(QStringLiteral("CREATE TABLE extra(a)")));
        QVERIFY(!query.exec(QStringLiteral("UPDATE info SET Json='{}' WHERE ID=1")));
    }
    QVERIFY(!QSqlDatabase::contains(name));

    // The first connection is gone by now, so the new name cannot differ merely because the old
    // one was taken. addDatabase() replaces a connection of the same name, so a repeated name
    // could pull one from under its user.
    MetadataConnection other(QStringLiteral("libscan-"), dbPath);
    QVERIFY(other.connectionName() != name);
}

void TestRecordingReader::craftedSchemaRunsNothing()
{
    // A crafted metadata file whose info and state are views over a function and a virtual
    // table that a trusted schema would let run.
    const QString path = folder();
    const QString dbPath = path + QStringLiteral("/tn_metadata.db");
    QVERIFY(QDir().mkpath(path));
    {
        // The block makes the database handle and the query go out of scope before
        // removeDatabase(), which warns if the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("craft"));
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral(
                         "CREATE VIEW info AS SELECT 1 AS ID, "
                         "'{\"program\":{\"name\":\"' || fts5_source_id() || '\"}}' AS Json")),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("CREATE VIRTUAL TABLE ft USING fts4(x)")));
        // If the state view ever ran, its JSON would set the position to 99; the end of the test
        // expects 0.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ft VALUES('{\"position\":99}')")));
        QVERIFY(q.exec(QStringLiteral("CREATE VIEW state AS SELECT 1 AS ID, x AS Json FROM ft")));
        // With a trusted schema the view would run.
        QVERIFY(q.exec(QStringLiteral("SELECT Json FROM info WHERE ID=1")) && q.next());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("craft"));
    // Taken after the database is closed, so the hash covers the finished file. The comparison
    // after the read then shows that refusing it wrote nothing.
    const QByteArray before = fileHash(dbPath);

    QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^readLocalRecording: cannot open .*tn_metadata.db : "
                                              "info is not an ordinary table")));
    RecordingInfo info;
    QVERIFY(!readLocalRecording(path, &info));
    QCOMPARE(fileHash(dbPath), before);

    // A real info row beside a crafted state view: the view is refused, the state stays default.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("craft"));
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Only info is replaced. The FTS table and the state view over it remain from the first
        // part.
        QVERIFY(q.exec(QStringLiteral("DROP VIEW info")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE info(ID INTEGER PRIMARY KEY, Json TEXT)")));
        QVERIFY(q.exec(
                QStringLiteral("INSERT INTO info VALUES(1, '{\"program\":{\"name\":\"N\"}}')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("craft"));
    RecordingInfo second;
    QVERIFY(readLocalRecording(path, &second));
    QCOMPARE(second.name, QStringLiteral("N"));
    // 99 here would mean the view had been read. No warning is announced for this read, so the
    // state has to be refused silently, unlike a bad info.
    QCOMPARE(second.position, 0);
}

// Metadata files that would make a read endless or huge are unreadable recordings, refused at
// once (a hang here fails the test by its time limit).
void TestRecordingReader::refusedMetadata_data()
{
    QTest::addColumn<QStringList>("statements"); // run on a readable recording's database
    QTest::addColumn<QString>("warning");

    // The recursion never ends and no number it makes is below 0, so a SELECT on this view would
    // neither return a first row nor finish. It has to be refused without being run.
    const QString endless = QStringLiteral(
            "CREATE VIEW info AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
            "SELECT 1 AS ID, '{}' AS Json FROM n WHERE i < 0");
    QTest::newRow("info a view over an endless query")
            << QStringList{"DROP TABLE info", endless}
            << "cannot open .*: info is not an ordinary table";
    // Reading this single row would build a value of 900 million bytes, though the file itself
    // stays small.
    QTest::newRow("info a view of a huge blob")
            << QStringList{"DROP TABLE info",
                           "CREATE VIEW info AS SELECT 1 AS ID, zeroblob(900000000) AS Json"}
            << "cannot open .*: info is not an ordinary table";
    // flow has to be an ordinary table as well, so the check is not limited to the table that
    // holds the JSON.
    QTest::newRow("flow a view") << QStringList{"DROP TABLE flow",
                                                "CREATE VIEW flow AS SELECT 1 AS Type"}
                                 << "cannot open .*: flow is not an ordinary table";
    // SQLite compares table names without regard to case, so a query on info reaches INFO. The
    // check has to find it the same way.
    QTest::newRow("info in upper case, a view")
            << QStringList{"DROP TABLE info", "CREATE VIEW INFO AS SELECT 1 AS ID, '{}' AS Json"}
            << "cannot open .*: info is not an ordinary table";
    // The schema lists a virtual table with type 'table', just like an ordinary one, so the type
    // column alone would let it through.
    QTest::newRow("info a virtual table")
            << QStringList{"DROP TABLE info", "CREATE VIRTUAL TABLE info USING fts4(ID, Json)",
                           "INSERT INTO info VALUES(1, '{}')"}
            << "cannot open .*: info is not an ordinary table";
    // The update changes only the type text, while the stored SQL still says CREATE VIEW. SQLite
    // may reject the mismatch itself as malformed, or the reader's check may catch it, and the
    // pattern allows for both.
    QTest::newRow("schema row that calls a view a table")
            << QStringList{"DROP TABLE info", "CREATE VIEW info AS SELECT 1 AS ID, '{}' AS Json",
                           "PRAGMA writable_schema = ON",
                           "UPDATE sqlite_schema SET type = 'table' WHERE name = 'info'"}
            << "(cannot open|query failed for) .*: .*(not an ordinary table|malformed)";
    // One byte over the limit in an ordinary table: opening succeeds and the read of the row
    // fails, hence "query failed" and not "cannot open".
    QTest::newRow("stored value over the length limit")
            << QStringList{QStringLiteral("UPDATE info SET Json = zeroblob(%1) WHERE ID = 1")
                                   .arg(MetadataConnection::kValueLimit + 1)}
            << "query failed for .*: .*too big";
}

void TestRecordingReader::refusedMetadata()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, warning);
    // Begins with a readable recording, so the statements run on it are the only cause of the
    // refusal.
    QVERIFY(RecordingFixture::writeRecording(folder(), QStringLiteral("News")));
    QVERIFY(RecordingFixture::runSql(folder() + QStringLiteral("/tn_metadata.db"), statements));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^readLocalRecording: ") + warning));
    RecordingInfo info;
    // This variant is called for its result, which names the outcome, where readLocalRecording()
    // is only tested for success or failure.
    QCOMPARE(readLocalRecordingFolder(folder(), &info, LocalTimes()), FolderRead::Unreadable);
}

void TestRecordingReader::statementDeadlineAndValueLimit()
{
    QVERIFY(RecordingFixture::writeRecording(folder(), QStringLiteral("News")));
    MetadataConnection connection(QStringLiteral("libscan-"),
                                  folder() + QStringLiteral("/tn_metadata.db"));
    QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
    QSqlQuery query(connection.database());

    // An endless statement is interrupted; the next one runs with a deadline of its own.
    const bool endless =
            query.exec(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"))
            && query.next();
    // Either exec() or next() may report the interruption, so both belong to the condition.
    // Without a deadline this count would never return.
    QVERIFY(!endless);
    QVERIFY2(query.lastError().text().contains(QLatin1String("interrupt")),
             qPrintable(query.lastError().text()));
    QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM info")) && query.next());
    QCOMPARE(query.value(0).toInt(), 1);

    // No value beyond the limit is made.
    QVERIFY(!query.exec(QStringLiteral("SELECT zeroblob(900000000)")) || !query.next());
    // "too big" is SQLite's own wording for a value over its length limit. Checking the text shows
    // that size stopped the statement and not the deadline.
    QVERIFY2(query.lastError().text().contains(QLatin1String("too big")),
             qPrintable(query.lastError().text()));
}

// Characters that mean something in a URI are part of the folder's path, never of the URI.
void TestRecordingReader::oddFolderNames_data()
{
    QTest::addColumn<QString>("name");
    // In a URI the ? starts the parameters. Left as it is, this name would open the file under "a"
    // and ask for it to be writable and created if missing.
    QTest::newRow("question mark") << QStringLiteral("a?mode=rwc&immutable=0");
    // A # starts the fragment, which would cut the path down to "a".
    QTest::newRow("hash") << QStringLiteral("a#b");
    // These escapes are literal characters of the name. Decoded, they would point to "a b?", so
    // the % itself has to be escaped.
    QTest::newRow("percent escapes") << QStringLiteral("a%20b%3F");
    QTest::newRow("spaces and unicode") << QString::fromUtf8("Caf\u00e9 \u00e9t\u00e9 \u6f22");
    QTest::newRow("colon and semicolon") << QStringLiteral("a:b;c");
}

void TestRecordingReader::oddFolderNames()
{
    QFETCH(QString, name);
    const QString path = folder(name);
    QVERIFY(RecordingFixture::writeRecording(path, QStringLiteral("Odd")));
    // A look-alike beside it that a mangled URI could open instead.
    QVERIFY(RecordingFixture::writeRecording(folder(QStringLiteral("a")), QStringLiteral("Wrong")));
    // Covers the whole temporary directory, so a changed look-alike or a file created beside the
    // database shows up as well as a change to the recording.
    const QMap<QString, QByteArray> before = RecordingFixture::folderDigest(m_dir->path());

    RecordingInfo info;
    QVERIFY(readLocalRecording(path, &info));
    QCOMPARE(info.name, QStringLiteral("Odd"));
    QCOMPARE(info.path, path);
    QCOMPARE(RecordingFixture::folderDigest(m_dir->path()), before);
    // A path passed on as a C string would end at the NUL and name "/a", so no URI is made for it
    // at all.
    QVERIFY(MetadataConnection::readOnlyUri(QStringLiteral("/a") + QChar(0) + QStringLiteral("b"))
                    .isEmpty());
}

// Runs under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestRecordingReader)
#include "tst_recordingreader.moc"
