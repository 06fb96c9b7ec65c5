/*
 * Feeds hand-written JSON payloads to parseRecordingList() and checks the RecordingInfo values,
 * list sizes and status that come back. Most tests are driven by tables: a function ending in
 * _data fills the rows, and Qt Test runs the slot of the same name once for each row. Many rows
 * hold only the members under test; entry() wraps them into a one-element array, and single()
 * parses that and hands back the record. localTimes() works differently: it calls the LocalTimes
 * class directly and switches the process's TZ variable, which it has to put back because later
 * tests build their expected dates in local time.
 */
#include "recordingfields.h"
#include "recordinglist.h"

#include <QTest>

namespace {

// One list entry as the device writes it: an object with the given members, and a play id
// unless they name one.
QByteArray entry(const QByteArray &members)
{
    // A plain text search, not a JSON lookup: the quoted key anywhere in the members, nested
    // objects included, keeps the extra id out. Rows with a null or odd play id depend on this,
    // since a second play_id key would otherwise compete with their own.
    if (members.contains("\"play_id\""))
        return "[{" + members + "}]";
    // A comma follows the added id, so the members must not be empty: entry("") would give
    // [{"play_id":1,}], which is not valid JSON.
    return "[{\"play_id\":1," + members + "}]";
}

// An empty list gives a default record, because first() must not be called on an empty QList. A
// row that expects defaults is thus also met by a payload without entries; where that difference
// matters, as in shapes(), playIds() and bounds(), the tests look at the list itself.
RecordingInfo single(const QByteArray &members)
{
    const QList<RecordingInfo> list = parseRecordingList(entry(members));
    return list.isEmpty() ? RecordingInfo() : list.first();
}

// Null stays null; anything else is the same instant, showing local time: the local date, time
// of day and offset from UTC.
void compareDateTime(const QDateTime &got, const QDateTime &expected)
{
    QCOMPARE(got.isNull(), expected.isNull());
    if (!expected.isNull()) {
        // Comparing two QDateTime values compares instants only, so a result still showing UTC
        // would pass that check. Date, time and offset catch it: 1700000000 is 22:13:20 UTC, and
        // in a zone at +01:00 the result must show 23:13:20 and an offset of 3600.
        const QDateTime local = expected.toLocalTime();
        QCOMPARE(got, expected);
        QCOMPARE(got.date(), local.date());
        QCOMPARE(got.time(), local.time());
        QCOMPARE(got.offsetFromUtc(), local.offsetFromUtc());
    }
}

// Keeps the list's order, so one comparison of string lists checks the number of entries, which
// ones were kept and their sequence.
QStringList names(const QList<RecordingInfo> &list)
{
    QStringList out;
    for (const RecordingInfo &r : list)
        out << r.name;
    return out;
}

} // namespace

// Qt Test finds the private slots by name. A slot ending in _data is no test of its own but fills
// the table for its namesake, so the two names have to change together; otherwise QFETCH finds no
// column to read.
class TestRecordingList : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();

    void startTime_data();
    void startTime();
    void localTimes_data();
    void localTimes();
    void airDate_data();
    void airDate();
    void channel_data();
    void channel();
    void seasonEpisode_data();
    void seasonEpisode();
    void duration_data();
    void duration();
    void idsAndNumbers();
    void textsAndFlags_data();
    void textsAndFlags();
    void watched_data();
    void watched();
    void playIds_data();
    void playIds();
    void bounds_data();
    void bounds();
};

void TestRecordingList::shapes_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("names");

    const QByteArray two = R"([{"name":"A","play_id":1},{"name":"B","play_id":2}])";
    QTest::newRow("array") << two << QStringList{"A", "B"};
    // The array is found inside the object without the test naming its key to the parser; the next
    // row does the same with other keys.
    QTest::newRow("object with one array")
            << QByteArray(R"({"recordings":)" + two + "}") << QStringList{"A", "B"};
    // By key order "aa" comes before "count" and "zz" although it is written last, so Y is read. Z
    // is not added to it: one array is taken, not the sum of them.
    QTest::newRow("first array by key order") << QByteArray(
            R"({"zz":[{"name":"Z","play_id":1}],"count":2,"aa":[{"name":"Y","play_id":2}]})")
                                              << QStringList{"Y"};
    // With no array inside, the object itself is the single entry, and its play id is what
    // qualifies it.
    QTest::newRow("object without array is one recording")
            << QByteArray(R"({"name":"News","play_id":7})") << QStringList{"News"};
    // The number, the text and the null are passed over without ending the list, so B after the
    // null is still found.
    QTest::newRow("non-objects skipped")
            << QByteArray(R"([1,"x",{"name":"A","play_id":1},null,{"name":"B","play_id":2}])")
            << QStringList{"A", "B"};
    // Without a play id at all an object is not a recording: a count, a device's status, {}.
    QTest::newRow("object without array or play id") << QByteArray(R"({"count":0})") << QStringList{};
    // A missing play_id differs from a null one: X has no such key and drops out, while B has it
    // as null and stays. playIds() checks which id such an entry gets.
    QTest::newRow("entries without play id left out")
            << QByteArray(R"([{},{"name":"A","play_id":1},{"name":"X"},{"name":"B","play_id":null}])")
            << QStringList{"A", "B"};
    QTest::newRow("empty payload") << QByteArray() << QStringList{};
    // A is complete, but the text ends after the comma. A syntax error loses the whole list; there
    // is no partial result.
    QTest::newRow("broken JSON") << QByteArray(R"([{"name":"A","play_id":1},)") << QStringList{};
    QTest::newRow("scalar document") << QByteArray("42") << QStringList{};
    QTest::newRow("empty array") << QByteArray("[]") << QStringList{};
}

void TestRecordingList::shapes()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, names);
    // The leading :: is needed because the fetched variable names hides the helper function of the
    // same name.
    QCOMPARE(::names(parseRecordingList(payload)), names);
}

void TestRecordingList::startTime_data()
{
    // The value is raw JSON, quotes included, so the row itself decides whether start_time arrives
    // as a number or as a string.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QDateTime>("expected");
    // 1700000000 is 2023-11-14T22:13:20Z, the moment the ISO row below spells out. That row is
    // null for its form, not for its value.
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1700000000);
    QTest::newRow("number") << QByteArray("1700000000") << instant;
    QTest::newRow("string") << QByteArray("\"1700000000\"") << instant;
    // Cut off, not rounded: rounding would give 1700000001.
    QTest::newRow("fraction truncated") << QByteArray("1700000000.9") << instant;
    // This reader makes no guess at milliseconds, so the result lies more than fifty thousand
    // years ahead. The reader of local recordings differs: tst_recordingreader.cpp expects the
    // same number to be taken as milliseconds.
    QTest::newRow("large number is seconds")
            << QByteArray("1700000000000")
            << QDateTime::fromSecsSinceEpoch(Q_INT64_C(1700000000000));
    // Zero stands for no start time here and must not show up as 1970-01-01.
    QTest::newRow("zero") << QByteArray("0") << QDateTime();
    QTest::newRow("negative") << QByteArray("-5") << QDateTime();
    QTest::newRow("text") << QByteArray("\"abc\"") << QDateTime();
    QTest::newRow("ISO text") << QByteArray("\"2023-11-14T22:13:20Z\"") << QDateTime();
    QTest::newRow("null") << QByteArray("null") << QDateTime();
    QTest::newRow("bool") << QByteArray("true") << QDateTime();
}

void TestRecordingList::startTime()
{
    QFETCH(QByteArray, value);
    QFETCH(QDateTime, expected);
    compareDateTime(single("\"start_time\":" + value).recordedAt, expected);
}

// The readers' local times against Qt's own local time, in zones with clock changes: at midnight
// (Havana), by half an hour (Lord Howe), and at 2:00 (New York).
void TestRecordingList::localTimes_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    for (const char *zone : {"UTC", "America/New_York", "America/Havana", "Australia/Lord_Howe"}) {
        // In 2024 New York and Havana changed their clocks on March 10 and November 3, Lord Howe
        // on April 7 and October 6. July 1 has no change, and 1969-12-31 brings in times before
        // the epoch, whose seconds are negative.
        for (const QDate &date : {QDate(2024, 3, 10), QDate(2024, 4, 7), QDate(2024, 10, 6),
                                  QDate(2024, 11, 3), QDate(2024, 7, 1), QDate(1969, 12, 31)})
            QTest::addRow("%s %s", zone, qPrintable(date.toString(Qt::ISODate)))
                    << QByteArray(zone) << date;
    }
}

void TestRecordingList::localTimes()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    const QByteArray saved = qgetenv("TZ");
    // qgetenv() returns an empty array both for an unset variable and for an empty one. The two
    // need different handling at the end, since an empty TZ is not the same as none.
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // Constructed after TZ has changed, so that it cannot start out with the previous zone.
    const LocalTimes times;
    // On 2024-03-10 Havana's clocks go from 0:00 straight to 1:00, so that day has no local
    // midnight. The result must then be whatever Qt makes of the missing time.
    compareDateTime(times.midnight(date), QDateTime(date, QTime(0, 0)));
    // Every half hour of the day, and the instants around each.
    const qint64 start = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - 86400;
    // Three days from one day before the date's UTC midnight enclose the local day at any of these
    // offsets. The step of 1800 s makes 144 steps and also meets changes off the full hour: Lord
    // Howe at +10:30 starts summer time at 15:30 UTC.
    for (qint64 t = start; t < start + 3 * 86400; t += 1800) {
        // Around a clock change these are the last second of the old offset, the first of the new
        // one and the one after it.
        for (const qint64 s : {t - 1, t, t + 1}) {
            compareDateTime(times.fromSecs(s), QDateTime::fromSecsSinceEpoch(s));
            // The last millisecond before s has to belong to the second before it, also below
            // zero: for s = 0 this is -1 ms, which is 23:59:59.999 UTC on 1969-12-31 and not a
            // time in 1970.
            compareDateTime(times.fromMSecs(s * 1000 - 1),
                            QDateTime::fromMSecsSinceEpoch(s * 1000 - 1));
        }
    }
    // Reached after a mismatch too: a failing QCOMPARE in compareDateTime() returns from that
    // helper only, so the zone is put back before the next row.
    if (wasSet)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
}

void TestRecordingList::airDate_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QDateTime>("expected");
    // A date without a time of day is expected as local midnight.
    const QDateTime march5(QDate(2024, 3, 5), QTime(0, 0));
    QTest::newRow("plain") << QByteArray("\"Mar 5, 2024\"") << march5;
    // Leading, trailing and repeated blanks do not matter, but the one after the comma has to be
    // there, as the row "Mar 5,2024" shows.
    QTest::newRow("extra blanks") << QByteArray("\"  Mar   5,  2024 \"") << march5;
    QTest::newRow("two-digit day")
            << QByteArray("\"Dec 25, 2023\"") << QDateTime(QDate(2023, 12, 25), QTime(0, 0));
    // Forms the C locale's parser accepts beyond the canonical one.
    QTest::newRow("lower-case month") << QByteArray("\"mar 5, 2024\"") << march5;
    QTest::newRow("leading zero") << QByteArray("\"Mar 05, 2024\"") << march5;
    // A day the month does not have gives null; it must not roll over to March 1.
    QTest::newRow("no such day") << QByteArray("\"Feb 30, 2024\"") << QDateTime();
    QTest::newRow("leap day") << QByteArray("\"Feb 29, 2024\"")
                              << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
    QTest::newRow("day out of range") << QByteArray("\"Mar 45, 2024\"") << QDateTime();
    QTest::newRow("two-digit year") << QByteArray("\"Mar 5, 24\"") << QDateTime();
    QTest::newRow("no blank after comma") << QByteArray("\"Mar 5,2024\"") << QDateTime();
    QTest::newRow("ISO") << QByteArray("\"2024-03-05\"") << QDateTime();
    QTest::newRow("day first") << QByteArray("\"5 Mar 2024\"") << QDateTime();
    QTest::newRow("empty") << QByteArray("\"\"") << QDateTime();
    // 1709596800 is 2024-03-05 00:00 UTC, the right day in the wrong form: this reader takes air
    // dates as text, whereas the local one takes them as numbers.
    QTest::newRow("number") << QByteArray("1709596800") << QDateTime();
}

void TestRecordingList::airDate()
{
    QFETCH(QByteArray, value);
    QFETCH(QDateTime, expected);
    compareDateTime(single("\"air_date\":" + value).airDate, expected);
}

void TestRecordingList::channel_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("atscVersion");
    // The text is major.minor with the protocol in parentheses; the version is a separate result
    // taken from the protocol alone.
    QTest::newRow("ATSC-3") << QByteArray(R"("chan_major":7,"chan_minor":1,"protocol":"ATSC-3")")
                            << "7.1 (ATSC-3)" << 3;
    QTest::newRow("ATSC-1") << QByteArray(R"("chan_major":4,"chan_minor":2,"protocol":"ATSC-1")")
                            << "4.2 (ATSC-1)" << 1;
    // The protocol is shown as it was sent, but the version is matched by case, so "atsc-3" leaves
    // it at -1.
    QTest::newRow("lower-case protocol")
            << QByteArray(R"("chan_major":7,"chan_minor":1,"protocol":"atsc-3")") << "7.1 (atsc-3)"
            << -1;
    QTest::newRow("no protocol") << QByteArray(R"("chan_major":7,"chan_minor":1)") << "7.1" << -1;
    QTest::newRow("major as string")
            << QByteArray(R"("chan_major":"12","chan_minor":3)") << "12.3" << -1;
    // Major 0 means there is no channel to show. The version does not depend on that and is still
    // 3.
    QTest::newRow("major 0") << QByteArray(R"("chan_major":0,"chan_minor":1,"protocol":"ATSC-3")")
                             << "" << 3;
    QTest::newRow("nothing") << QByteArray(R"("name":"x")") << "" << -1;
}

void TestRecordingList::channel()
{
    QFETCH(QByteArray, members);
    QFETCH(QString, channel);
    QFETCH(int, atscVersion);
    const RecordingInfo r = single(members);
    QCOMPARE(r.channel, channel);
    QCOMPARE(r.atscVersion, atscVersion);
}

void TestRecordingList::seasonEpisode_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QString>("seasonEpisode");
    QTest::addColumn<int>("season");
    QTest::addColumn<int>("episode");
    QTest::newRow("numbers") << QByteArray(R"("season_num":2,"episode_num":5)") << "S2E5" << 2 << 5;
    // The text keeps the episode as it was sent, "05" with its zero, while the number beside it is
    // 5.
    QTest::newRow("string kept") << QByteArray(R"("season_num":2,"episode_num":"05")") << "S2E05"
                                 << 2 << 5;
    // The text needs both parts and stays empty without an episode, but the season number is kept.
    // An empty episode string counts as missing.
    QTest::newRow("episode missing") << QByteArray(R"("season_num":"2")") << "" << 2 << -1;
    QTest::newRow("episode empty")
            << QByteArray(R"("season_num":3,"episode_num":"")") << "" << 3 << -1;
    // Texts that are no numbers still form the label; the numeric fields stay at -1.
    QTest::newRow("texts") << QByteArray(R"("season_num":"A","episode_num":"B")") << "SAEB" << -1
                           << -1;
    QTest::newRow("none") << QByteArray(R"("name":"x")") << "" << -1 << -1;
}

void TestRecordingList::seasonEpisode()
{
    QFETCH(QByteArray, members);
    QFETCH(QString, seasonEpisode);
    QFETCH(int, season);
    QFETCH(int, episode);
    const RecordingInfo r = single(members);
    QCOMPARE(r.seasonEpisode, seasonEpisode);
    QCOMPARE(r.season, season);
    QCOMPARE(r.episode, episode);
}

void TestRecordingList::duration_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<int>("duration");
    // num_seconds takes precedence over duration. Only a missing or null one lets duration
    // through; a 0 is a value and wins.
    QTest::newRow("num_seconds") << QByteArray(R"("num_seconds":1795,"duration":1800)") << 1795;
    QTest::newRow("null num_seconds") << QByteArray(R"("num_seconds":null,"duration":1800)") << 1800;
    QTest::newRow("zero num_seconds wins") << QByteArray(R"("num_seconds":0,"duration":1800)") << 0;
    QTest::newRow("duration only") << QByteArray(R"("duration":1800)") << 1800;
    // Past an int a length is no length: narrowed, 2^32 + 5 would read as 5 s.
    QTest::newRow("num_seconds past 2^32") << QByteArray(R"("num_seconds":4294967301)") << 0;
    QTest::newRow("duration of 2^31") << QByteArray(R"("duration":2147483648)") << 0;
    // 2147483647 is the largest int. The row above is one more and gives 0, not this maximum.
    QTest::newRow("largest duration") << QByteArray(R"("duration":2147483647)") << 2147483647;
    QTest::newRow("negative duration") << QByteArray(R"("duration":-5)") << 0;
    // Lengths are rounded, 1799.5 to 1800, whereas start_time drops its fraction.
    QTest::newRow("rounded") << QByteArray(R"("num_seconds":1799.5)") << 1800;
    QTest::newRow("string") << QByteArray(R"("num_seconds":"600")") << 600;
    QTest::newRow("neither") << QByteArray(R"("name":"x")") << 0;
}

void TestRecordingList::duration()
{
    QFETCH(QByteArray, members);
    QFETCH(int, duration);
    QCOMPARE(single(members).duration, duration);
}

void TestRecordingList::idsAndNumbers()
{
    // The values break narrower types: 4294967295 and 2147483648 do not fit an int, 5000000000
    // does not fit 32 bits, and 9007199254740993 is 2^53 + 1, which a double would turn into
    // 9007199254740992.
    const RecordingInfo r = single(
            R"("play_id":4294967295,"record_id":2147483648,"event_id":9007199254740993,)"
            R"("series_id":12345678901,"program_id":77,"num_bytes":5000000000,"position":61)");
    QCOMPARE(r.playId, 4294967295u);
    QCOMPARE(r.entryId, 2147483648u);
    QCOMPARE(r.eventId, Q_INT64_C(9007199254740993));
    QCOMPARE(r.seriesId, Q_INT64_C(12345678901));
    QVERIFY(r.isSeries);
    QCOMPARE(r.programId, qint64(77));
    QCOMPARE(r.numBytes, Q_INT64_C(5000000000));
    QCOMPARE(r.position, 61);

    // Series ids beyond 64 bits are none: they never make unrelated recordings one series.
    const QList<RecordingInfo> huge = parseRecordingList(
            R"([{"play_id":1,"series_id":9223372036854775808},)"
            R"({"play_id":2,"series_id":18446744073709551616},{"play_id":3,"series_id":-1e19}])");
    // The entries stay in the list and lose just the series id. Their values are 2^63, 2^64 and
    // -10^19, while a qint64 ends at 2^63 - 1 and -2^63.
    QCOMPARE(huge.size(), 3);
    for (const RecordingInfo &h : huge) {
        QCOMPARE(h.seriesId, qint64(0));
        QVERIFY(!h.isSeries);
    }

    // Naming play_id keeps entry() from adding id 1. The entry still counts as a recording, with 0
    // for its id.
    const RecordingInfo none = single(R"("play_id":null,"series_id":0)");
    QCOMPARE(none.playId, 0u);
    QVERIFY(!none.isSeries);
    // Fields that only local recordings have stay at their defaults.
    QVERIFY(none.path.isEmpty() && none.deviceId.isEmpty() && none.masterUrl.isEmpty());
    QVERIFY(!none.hasPlaylist && !none.isNew);
}

void TestRecordingList::textsAndFlags_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("expected");

    // The expected value travels as a QVariant so that one table can hold texts, URLs and flags; a
    // plain literal becomes a QString in it.
    auto row = [](const char *name, const QByteArray &members, const QByteArray &field,
                  const QVariant &expected) { QTest::newRow(name) << members << field << expected; };
    row("name", R"("name":"News")", "name", "News");
    // Keys that are shorter or longer than "name", and a "name" inside a nested object, must not
    // be taken for the entry's own.
    row("unknown keys around", R"("a":1,"nam":2,"name":"News","namex":3,"zz":{"name":"x"})", "name",
        "News");
    row("name number rounded", R"("name":12.6)", "name", "13");
    row("name bool", R"("name":true)", "name", "");
    row("title null", R"("title":null)", "title", "");
    row("description", R"("description":"About")", "description", "About");
    row("thumb", R"("thumb_name":"t.jpg")", "thumbName", "t.jpg");
    // What follows the last slash is kept, so a path that ends in a slash gives an empty name in
    // the next row.
    row("drive path", R"("drive_path":"/media/rec/Show_2024")", "driveBasename", "Show_2024");
    row("drive path trailing slash", R"("drive_path":"/media/rec/Show_2024/")", "driveBasename", "");
    row("drive path bare", R"("drive_path":"Show")", "driveBasename", "Show");
    row("poster", R"("poster":"http://10.0.0.5/p/1.png")", "posterUrl",
        QUrl(QStringLiteral("http://10.0.0.5/p/1.png")));
    row("poster empty", R"("poster":"")", "posterUrl", QUrl());
    row("recording", R"("recording":true)", "isRecording", true);
    row("recording number", R"("recording":1)", "isRecording", true);
    row("recording missing", R"("name":"x")", "isRecording", false);
    row("encrypted", R"("encrypted":true)", "isEncrypted", true);
    row("partial", R"("partial":true)", "isPartial", true);
}

void TestRecordingList::textsAndFlags()
{
    QFETCH(QByteArray, members);
    QFETCH(QByteArray, field);
    QFETCH(QVariant, expected);
    const RecordingInfo r = single(members);
    const QHash<QByteArray, QVariant> fields{
            {"name", r.name},
            {"title", r.title},
            {"description", r.description},
            {"thumbName", r.thumbName},
            {"driveBasename", r.driveBasename},
            {"posterUrl", r.posterUrl},
            {"isRecording", r.isRecording},
            {"isEncrypted", r.isEncrypted},
            {"isPartial", r.isPartial},
    };
    // value() would return an invalid QVariant for an unknown key, so a misspelt field name in a
    // row is caught here instead of looking like a wrong result.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

void TestRecordingList::watched_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<bool>("watched");
    QTest::newRow("Played") << QByteArray(R"("play_state":"Played","duration":3600)") << true;
    QTest::newRow("pLaYeD") << QByteArray(R"("play_state":"pLaYeD","duration":3600)") << true;
    QTest::newRow("stopped early")
            << QByteArray(R"("play_state":"stopped","duration":3600,"position":3589)") << false;
    // The line lies 10 s before the end: 3600 - 10 = 3590 counts as watched, 3589 in the row above
    // does not.
    QTest::newRow("near the end") << QByteArray(R"("duration":3600,"position":3590)") << true;
    QTest::newRow("no duration") << QByteArray(R"("position":50)") << false;
}

void TestRecordingList::watched()
{
    QFETCH(QByteArray, members);
    QFETCH(bool, watched);
    QCOMPARE(single(members).watched, watched);
}

// A play id names the recording the device deletes and streams: a value that is not a whole
// number in 1..4294967295 must not turn into some other recording's id.
void TestRecordingList::playIds_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<uint>("playId");
    QTest::newRow("1") << QByteArray("1") << 1u;
    QTest::newRow("largest") << QByteArray("4294967295") << 4294967295u;
    QTest::newRow("decimal string") << QByteArray("\"77\"") << 77u;
    // Whole is judged by value, not by notation: 12.0 is 12, but 7.5 below gives 0 and is not
    // rounded the way a duration is.
    QTest::newRow("whole double") << QByteArray("12.0") << 12u;
    QTest::newRow("2^32") << QByteArray("4294967296") << 0u;
    QTest::newRow("2^32+1 would wrap to 1") << QByteArray("4294967297") << 0u;
    QTest::newRow("-7 would wrap to 4294967289") << QByteArray("-7") << 0u;
    QTest::newRow("string past 2^32") << QByteArray("\"4294967297\"") << 0u;
    QTest::newRow("zero") << QByteArray("0") << 0u;
    QTest::newRow("fraction") << QByteArray("7.5") << 0u;
    // Converting a double to an integer type that cannot hold it is undefined in C++, so the range
    // has to be tested on the double first.
    QTest::newRow("huge double") << QByteArray("1e300") << 0u;
    QTest::newRow("truth value") << QByteArray("true") << 0u;
    QTest::newRow("text") << QByteArray("\"abc\"") << 0u;
    QTest::newRow("null") << QByteArray("null") << 0u;
    QTest::newRow("object") << QByteArray("{}") << 0u;
}

void TestRecordingList::playIds()
{
    QFETCH(QByteArray, value);
    QFETCH(uint, playId);
    // Kept and shown either way; only the id is withheld.
    const QList<RecordingInfo> list = parseRecordingList(R"([{"name":"N","play_id":)" + value + "}]");
    // The size tells an entry kept with id 0 from one that was left out, which single() could not
    // show.
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().name, QStringLiteral("N"));
    QCOMPARE(list.first().playId, playId);
}

void TestRecordingList::bounds_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("count");

    auto entries = [](qsizetype n, const QByteArray &one) {
        QByteArray out = "[";
        // Room for each entry with a comma, plus the two brackets: two "{}" reserve 2 * 3 + 2 = 8
        // bytes and use 7. This spares the 8 million entries below repeated growth.
        out.reserve(n * (one.size() + 1) + 2);
        for (qsizetype i = 0; i < n; ++i) {
            if (i)
                out += ',';
            out += one;
        }
        return out + ']';
    };
    const int read = int(RecordingListStatus::Read);
    const int tooLarge = int(RecordingListStatus::TooLarge);
    QTest::newRow("as many entries as allowed")
            << entries(kMaxListEntries, R"({"play_id":1})") << read << int(kMaxListEntries);
    // The limit itself is allowed. One entry more refuses the whole list; it is not cut to the
    // limit.
    QTest::newRow("one entry more")
            << entries(kMaxListEntries + 1, R"({"play_id":1})") << tooLarge << 0;
    QTest::newRow("empty objects are no recordings") << entries(1000, "{}") << read << 0;
    // Refused before it is parsed: 8 million objects would cost gigabytes as a document.
    QTest::newRow("millions of empty objects") << entries(8000000, "{}") << tooLarge << 0;
    // A count that took braces in texts for containers would exceed kMaxListContainers here. The
    // escaped quote does not end the name, so the bracket after it is text as well.
    QTest::newRow("brackets inside texts are text") << QByteArray(
            R"([{"play_id":1,"name":")" + QByteArray(kMaxListContainers + 10, '{') + R"(\"["}])")
                                                    << read << 1;
    // The filler alone is as long as the bound, so the JSON around it takes the payload past it
    // whatever the bound's value. The JSON is otherwise complete, which leaves size as the only
    // reason to refuse it.
    QByteArray big = R"([{"play_id":1,"description":")";
    big += QByteArray(kMaxListPayload, 'x') + "\"}]";
    QTest::newRow("past the payload bound") << big << tooLarge << 0;
    QTest::newRow("unreadable") << QByteArray(R"([{"play_id":1)")
                                << int(RecordingListStatus::Unreadable) << 0;
}

void TestRecordingList::bounds()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, status);
    QFETCH(int, count);
    RecordingListStatus got = RecordingListStatus::Read;
    const QList<RecordingInfo> list = parseRecordingList(payload, &got);
    QCOMPARE(int(got), status);
    QCOMPARE(list.size(), count);
    // Starts as false so that a true has to come from the call. This overload knows only read or
    // not, so a list that is too large also reports false.
    bool readable = false;
    QCOMPARE(parseRecordingList(payload, &readable).size(), count);
    QCOMPARE(readable, status == int(RecordingListStatus::Read));
}

QTEST_GUILESS_MAIN(TestRecordingList)
#include "tst_recordinglist.moc"
