// The export's ffmpeg argument list and the MP4 file's name built from the recording's metadata.

#include "exportcommand.h"
#include "recordingfixture.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Hands fixed input to the export's helper functions and compares the exact result; ffmpeg itself
// is not run. A slot whose name ends in _data supplies the rows for the slot it is named after.
// Tests that need files write them below m_dir, which they share, so a new row needs a tag that
// gives it a folder of its own.
class TestExportCommand : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void threads_data();
    void threads();

    void progressLines_data();
    void progressLines();

    void reasonLine_data();
    void reasonLine();
    void causeLine_data();
    void causeLine();

    void sanitizeAndTrim_data();
    void sanitizeAndTrim();
    void outputBaseName_data();
    void outputBaseName();
    void outputBaseNameOfPaddedBlob();
    void unreadableMetadata();
    void fallbackNames_data();
    void fallbackNames();
    void fittedNames_data();
    void fittedNames();

    void playlistsAgainstMedia_data();
    void playlistsAgainstMedia();
    void masterUriOutsideVariants();
    void masterTagUris_data();
    void masterTagUris();
    void mp4Tracks_data();
    void mp4Tracks();
    void shortTrack_data();
    void shortTrack();

private:
    // One temporary folder for the whole run, removed together with the test object. Files written
    // by one row are still there for the next.
    QTemporaryDir m_dir;
};

namespace {

// The arguments expected ahead of the part that varies. The two extension options stand before -i
// because they belong to the input: they make ffmpeg's HLS reader accept media files such as
// video1, which have no extension.
QStringList head(const QString &master)
{
    return {"-hide_banner",
            "-nostdin",
            "-nostats",
            "-y",
            "-extension_picky",
            "0",
            "-allowed_extensions",
            "ALL",
            "-i",
            master,
            "-map",
            "0:v:0"};
}

// The arguments expected at the end. The thread count of 4 fits the ideal count of 8 that
// arguments() passes in. The format is named with -f because ffmpeg cannot tell it from a name
// ending in .part, and -progress sends key=value lines to standard output, the kind of text
// readProgressLines takes.
QStringList tail(const QString &part)
{
    return {"-threads", "4", "-movflags", "+faststart", "-progress", "pipe:1", "-f", "mp4", part};
}

// One MP4 box; a size of 1 writes the 64-bit form.
QByteArray box(const char *type, const QByteArray &payload, bool large = false)
{
    QByteArray out;
    if (large) {
        out += QByteArray::fromHex("00000001") + type;
        // The size counts the whole box, here 4 + 4 + 8 header bytes plus the payload: 64 bytes of
        // payload give 80, written as 0000000000000050.
        quint64 size = quint64(16 + payload.size());
        out += QByteArray::fromHex(QByteArray::number(size, 16).rightJustified(16, '0'));
    } else {
        // The short header is 8 bytes, so an empty payload gives a size of 8. type has to be four
        // characters long, or the fields after it shift.
        out += QByteArray::fromHex(QByteArray::number(8 + payload.size(), 16).rightJustified(8, '0'));
        out += type;
    }
    return out + payload;
}

// Four bytes with the highest first, the order MP4 uses for its numbers: 48000 becomes 00 00 bb
// 80.
QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

// The same for eight bytes, needed for the wide times of a version 1 media header.
QByteArray be64(quint64 v)
{
    QByteArray b(8, 0);
    qToBigEndian(v, b.data());
    return b;
}

// A track box with its media header (version 0 or 1) and handler.
QByteArray trak(const char *handler, quint32 timescale, quint64 duration, int version = 0)
{
    // Version 1 widens both dates and the duration to 64 bits but keeps the time scale at 32, so
    // time scale and duration sit at other offsets than in version 0. A reader has to look at the
    // first byte before it can find them. In version 0 the duration is cut to 32 bits.
    const QByteArray mdhd = version == 1 ? QByteArray(1, 1) + QByteArray(3, 0) + be64(0) + be64(0)
                    + be32(timescale) + be64(duration) + QByteArray(4, 0)
                                         : QByteArray(4, 0) + be32(0) + be32(0) + be32(timescale)
                    + be32(quint32(duration)) + QByteArray(4, 0);
    // The handler type follows eight bytes of version, flags and a predefined field; twelve
    // reserved bytes and a name ending in NUL come after it.
    const QByteArray hdlr = QByteArray(8, 0) + handler + QByteArray(12, 0) + QByteArray("name", 5);
    // The track header is all zeros: it only gives the reader a box to step over before it reaches
    // the media box.
    return box("trak",
               box("tkhd", QByteArray(84, 0)) + box("mdia", box("mdhd", mdhd) + box("hdlr", hdlr)));
}

} // namespace

void TestExportCommand::arguments_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<bool>("mapFlag");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QStringList>("middle"); // between "-map 0:v:0" and "-threads"

    // Two audio tracks mean two maps, and the first is made the default while the second has the
    // flag cleared. This row encodes both kinds of stream, so it shows the full set of quality
    // options, with the hvc1 tag for HEVC.
    QTest::newRow("two tracks, hevc and aac")
            << 2 << false << "hevc"
            << "aac"
            << QStringList{"-map",
                           "0:a:0",
                           "-map",
                           "0:a:1",
                           "-vf",
                           "bwdif=mode=send_frame:deint=interlaced",
                           "-c:v",
                           "libx265",
                           "-preset",
                           "medium",
                           "-crf",
                           "24",
                           "-tag:v",
                           "hvc1",
                           "-a53cc",
                           "1",
                           "-pix_fmt",
                           "yuv420p",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "192k",
                           "-disposition:a:0",
                           "default",
                           "-disposition:a:1",
                           "0"};
    // H.264 has its own encoder and a CRF of 20 and gets no hvc1 tag. Copied audio has no bit
    // rate, as there is nothing to encode.
    QTest::newRow("h264 and copy") << 1 << false << "h264"
                                   << "copy"
                                   << QStringList{"-map",
                                                  "0:a:0",
                                                  "-vf",
                                                  "bwdif=mode=send_frame:deint=interlaced",
                                                  "-c:v",
                                                  "libx264",
                                                  "-preset",
                                                  "medium",
                                                  "-crf",
                                                  "20",
                                                  "-a53cc",
                                                  "1",
                                                  "-pix_fmt",
                                                  "yuv420p",
                                                  "-c:a",
                                                  "copy",
                                                  "-disposition:a:0",
                                                  "default"};
    // With mapFlag set, the requested h264 and aac have no effect: one "-c copy" covers all
    // streams, and the filter, encoder and pixel format options are gone, since a copied stream
    // cannot be filtered. The hvc1 tag is expected even so.
    QTest::newRow("fragmented MP4 is copied whatever the codecs") << 3 << true << "h264"
                                                                  << "aac"
                                                                  << QStringList{"-map",
                                                                                 "0:a:0",
                                                                                 "-map",
                                                                                 "0:a:1",
                                                                                 "-map",
                                                                                 "0:a:2",
                                                                                 "-c",
                                                                                 "copy",
                                                                                 "-tag:v",
                                                                                 "hvc1",
                                                                                 "-disposition:a:0",
                                                                                 "default",
                                                                                 "-disposition:a:1",
                                                                                 "0",
                                                                                 "-disposition:a:2",
                                                                                 "0"};
    // A count of 0 is raised to 1, so the export still asks for one audio track.
    QTest::newRow("a track count below one maps one track")
            << 0 << true << "hevc"
            << "aac"
            << QStringList{"-map",   "0:a:0", "-c", "copy", "-tag:v", "hvc1", "-disposition:a:0",
                           "default"};
}

void TestExportCommand::arguments()
{
    QFETCH(int, tracks);
    QFETCH(bool, mapFlag);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    QFETCH(QStringList, middle);
    // The folder and the file both hold a blank. Each path has to stay one list entry without
    // quotes, because a process started with a list does no splitting.
    FfmpegJob job{"/rec/A B/master.m3u8", "/out/A B.mp4.part", tracks, mapFlag, video, audio, 8};
    // Comparing the whole list pins the order too, which matters to ffmpeg: an option applies to
    // the next file named after it.
    QCOMPARE(buildFfmpegArgs(job),
             head(QDir::toNativeSeparators(job.masterPath)) + middle
                     + tail(QDir::toNativeSeparators(job.partPath)));
}

void TestExportCommand::threads_data()
{
    QTest::addColumn<int>("ideal");
    QTest::addColumn<QString>("threads");
    QTest::newRow("1") << 1 << "1";
    // Half the ideal count, rounded down: 7 gives 3. For 1 and 0 the half is 0, which is raised to
    // 1, because ffmpeg takes 0 threads as "choose for yourself".
    QTest::newRow("7") << 7 << "3";
    QTest::newRow("8") << 8 << "4";
    QTest::newRow("unknown (0)") << 0 << "1";
}

void TestExportCommand::threads()
{
    QFETCH(int, ideal);
    QFETCH(QString, threads);
    const QStringList args = buildFfmpegArgs({"m", "p", 1, true, "hevc", "aac", ideal});
    const qsizetype at = args.indexOf("-threads");
    // indexOf gives -1 for a missing option, and the lookup below would then compare the very
    // first argument.
    QVERIFY(at > 0);
    QCOMPARE(args.at(at + 1), threads);
}

void TestExportCommand::progressLines_data()
{
    // Output as it might arrive from the process, cut at any byte.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QList<int>>("progress"); // after each piece, starting from 7
    QTest::addColumn<QString>("rest");

    // Progress is counted in thousandths of the duration: 1500000 microseconds of 3 seconds are
    // 500.
    QTest::newRow("one line") << QList<QByteArray>{"frame=10\nout_time_us=1500000\nspeed=2x\n"} << 3
                              << QList<int>{500} << "";
    // The first two pieces hold no complete line, so the value stays at 7. The third completes
    // out_time_us=2999999, which is 999 after rounding down, and leaves its own unfinished line in
    // the buffer. The carriage return must not spoil the number.
    QTest::newRow("line split across pieces")
            << QList<QByteArray>{"out_time", "_us=2999", "999\r\nout_time_us=3"} << 3
            << QList<int>{7, 7, 999} << "out_time_us=3";
    // Both lines are complete within one piece, and the later one counts: 2 of 4 seconds are 500.
    QTest::newRow("last line wins")
            << QList<QByteArray>{"out_time_us=1000000\nout_time_us=2000000\n"} << 4
            << QList<int>{500} << "";
    QTest::newRow("past the end clamped")
            << QList<QByteArray>{"out_time_us=9000000000\n"} << 3 << QList<int>{1000} << "";
    // The largest 64-bit number. Multiplying it by 1000 before limiting it would overflow, and the
    // result could come out negative instead of 1000.
    QTest::newRow("huge value clamped") << QList<QByteArray>{"out_time_us=9223372036854775807\n"}
                                        << 1 << QList<int>{1000} << "";
    QTest::newRow("negative value ignored")
            << QList<QByteArray>{"out_time_us=-5000\n"} << 3 << QList<int>{7} << "";
    // A number has to fill the rest of the line: "12x" is refused as a whole and not read as 12.
    QTest::newRow("unparsable value ignored")
            << QList<QByteArray>{"out_time_us=N/A\nout_time_us=12x\n"} << 3 << QList<int>{7} << "";
    QTest::newRow("prefix is case-sensitive")
            << QList<QByteArray>{"OUT_TIME_US=1000000\n"} << 3 << QList<int>{7} << "";
    // A duration of 0 leaves the old value in place, which also keeps the division from being by
    // zero.
    QTest::newRow("unknown duration")
            << QList<QByteArray>{"out_time_us=1000000\n"} << 0 << QList<int>{7} << "";
    // out_time= looks similar but carries a clock time, so it must not be taken for the
    // microsecond line.
    QTest::newRow("other lines only") << QList<QByteArray>{"out_time=00:00:01.000\nprogress=end\n"}
                                      << 3 << QList<int>{7} << "";
}

void TestExportCommand::progressLines()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, duration);
    QFETCH(QList<int>, progress);
    QFETCH(QString, rest);
    QString buffer;
    int value = 7;
    QList<int> seen;
    for (const QByteArray &piece : pieces) {
        // The buffer and the last value go back in with each piece, as the function needs both:
        // the buffer for a line cut in two, the value for pieces that bring no progress.
        value = readProgressLines(buffer, piece, duration, value);
        seen << value;
    }
    QCOMPARE(seen, progress);
    QCOMPARE(buffer, rest);
}

void TestExportCommand::reasonLine_data()
{
    QTest::addColumn<QString>("standardError");
    QTest::addColumn<QString>("reason");

    // Two lines name the full disk and the later one is chosen. "Conversion failed!" comes last
    // but gives no reason, so a line with a system error goes before it.
    QTest::newRow("full disk under the summary line")
            << "[mp4 @ 0x55] Starting second pass: moving the moov atom\n"
               "av_interleaved_write_frame(): No space left on device\n"
               "Error writing trailer of /x/Film.mp4.part: No space left on device\n"
               "Conversion failed!\n"
            << "Error writing trailer of /x/Film.mp4.part: No space left on device";
    // The output ends without a line break, and the last line must be handled all the same.
    QTest::newRow("permission refused") << "/x/Film.mp4.part: Permission denied\nConversion failed!"
                                        << "/x/Film.mp4.part: Permission denied";
    QTest::newRow("missing input")
            << "[hls @ 0x1] Failed to open segment 3\n/r/video.m3u8: No such file or directory\n"
            << "/r/video.m3u8: No such file or directory";
    // No line carries a system error, so the last one is used, without its carriage return.
    // causeLine_data feeds the same text to ffmpegCauseLine and expects the line above it.
    QTest::newRow("no system error: the last line")
            << "Stream map '0:a:1' matches no streams.\r\nTo ignore this, add a trailing '?'.\r\n"
            << "To ignore this, add a trailing '?'.";
    // Lines made of blanks alone do not count as the last line.
    QTest::newRow("blank lines skipped") << "Invalid data found\n\n   \n"
                                         << "Invalid data found";
    QTest::newRow("nothing") << ""
                             << "";
}

void TestExportCommand::reasonLine()
{
    QFETCH(QString, standardError);
    QFETCH(QString, reason);
    QCOMPARE(ffmpegReasonLine(standardError), reason);
}

// What an export that was killed or crashed may show: only a line that names a cause.
void TestExportCommand::causeLine_data()
{
    QTest::addColumn<QString>("standardError");
    QTest::addColumn<QString>("cause");

    // Here an empty answer is right. ffmpegReasonLine falls back to the last line, but for a
    // process that was killed that line is just what it happened to be doing.
    QTest::newRow("an unrelated line only")
            << "[hls @ 0x5581c2a0] Opening '/r/Show/audio1' for reading\n"
            << "";
    QTest::newRow("progress and chatter")
            << "Press [q] to stop, [?] for help\n[mp4 @ 0x1] Starting second pass\n"
            << "";
    // The cause need not be at the end: the search goes past a later line that names none.
    QTest::newRow("a system error above the chatter")
            << "av_interleaved_write_frame(): No space left on device\n"
               "[hls @ 0x1] Opening '/r/audio1' for reading\n"
            << "av_interleaved_write_frame(): No space left on device";
    // The cause is not a system error but one of ffmpeg's own messages, and the advice printed
    // below it is not shown.
    QTest::newRow("ffmpeg's own words")
            << "Stream map '0:a:1' matches no streams.\nTo ignore this, add a trailing '?'.\n"
            << "Stream map '0:a:1' matches no streams.";
    QTest::newRow("invalid data") << "[mpegts @ 0x2] Invalid data found when processing input"
                                  << "[mpegts @ 0x2] Invalid data found when processing input";
    QTest::newRow("nothing") << ""
                             << "";
}

void TestExportCommand::causeLine()
{
    QFETCH(QString, standardError);
    QFETCH(QString, cause);
    QCOMPARE(ffmpegCauseLine(standardError), cause);
}

void TestExportCommand::sanitizeAndTrim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sanitized");
    QTest::addColumn<QString>("trimmed"); // trimTrailingDots of the sanitized text

    // A colon turns into a dash with one blank on either side, while the other reserved characters
    // become an underscore each.
    QTest::newRow("colon") << "News: Late"
                           << "News - Late"
                           << "News - Late";
    QTest::newRow("reserved characters") << "a<b>c\"d/e\\f|g?h*i"
                                         << "a_b_c_d_e_f_g_h_i"
                                         << "a_b_c_d_e_f_g_h_i";
    // The literals are split because a hex escape takes in all hex digits that follow: "\x01b"
    // would be the single character 0x1b.
    QTest::newRow("control characters") << QString("a\x01"
                                                   "b\x1f"
                                                   "c")
                                        << "a_b_c"
                                        << "a_b_c";
    QTest::newRow("white space simplified") << "  Late    Show  "
                                            << "Late Show"
                                            << "Late Show";
    // Tab and line end are white space as well as control characters. They are replaced before
    // white space is simplified, so two of them leave two underscores and not one blank.
    QTest::newRow("tabs and line ends are control characters") << "Late\t\nShow"
                                                               << "Late__Show"
                                                               << "Late__Show";
    // With the slashes replaced, the text can no longer lead into another folder. The leading dots
    // stay here; exportBaseName deals with those.
    QTest::newRow("a path stays one name") << "../../etc/passwd"
                                           << ".._.._etc_passwd"
                                           << ".._.._etc_passwd";
    QTest::newRow("trailing dots") << "Movie..."
                                   << "Movie..."
                                   << "Movie";
    // Sanitizing drops just the blank at the end. Trimming then has to remove dots and blanks in
    // turn until a letter is last.
    QTest::newRow("trailing dots and spaces") << "Movie . . "
                                              << "Movie . ."
                                              << "Movie";
    // Nothing is left, so callers have to expect an empty name. The fallbacks in
    // fallbackNames_data cover that case.
    QTest::newRow("only dots") << ". . ."
                               << ". . ."
                               << "";
    QTest::newRow("inner dots stay") << "Mr. Smith"
                                     << "Mr. Smith"
                                     << "Mr. Smith";
    QTest::newRow("other characters stay") << "Café – Ünïcødé"
                                           << "Café – Ünïcødé"
                                           << "Café – Ünïcødé";
}

void TestExportCommand::sanitizeAndTrim()
{
    QFETCH(QString, text);
    QFETCH(QString, sanitized);
    QFETCH(QString, trimmed);
    QCOMPARE(sanitizeFileName(text), sanitized);
    // Trimming is tested on sanitized text, so the last column shows both steps together.
    QCOMPARE(trimTrailingDots(sanitizeFileName(text)), trimmed);
}

void TestExportCommand::outputBaseName_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("base");

    // 1699920000 is 2023-11-14 00:00 UTC, 930000000 is 1999-06-21, -3000000000 is 1874.
    QTest::newRow("series episode") << QByteArray(
            R"("name":"News: Late","title":"Part 2","series_id":7,"season_num":3,"episode_num":12)")
                                    << "News - Late - s03e12 - Part 2";
    // The numbers identify the episode, so the air date is left out even though it is present.
    QTest::newRow("series episode without title") << QByteArray(
            R"("name":"Show","series_id":7,"season_num":1,"episode_num":5,"air_date":1699920000)")
                                                  << "Show - s01e05";
    // The air date goes before the start time, which lies in 2020. It falls on midnight UTC, so a
    // conversion to local time west of Greenwich would give the 13th.
    QTest::newRow("series without numbers or title: air date") << QByteArray(
            R"("name":"Show","series_id":7,"air_date":1699920000,"start_time":1600000000)")
                                                               << "Show - 2023-11-14";
    // A season without an episode number is not enough for the s02 form, so the date is used.
    QTest::newRow("series with a season only: air date")
            << QByteArray(R"("name":"Show","series_id":7,"season_num":2,"air_date":1699920000)")
            << "Show - 2023-11-14";
    QTest::newRow("series without air date: start time")
            << QByteArray(R"("name":"Show","series_id":7,"start_time":1700000000)")
            << "Show - 2023-11-14";
    // A date before 1900 counts as missing and not as an error, so the start time gets its turn.
    QTest::newRow("series air date out of range: start time") << QByteArray(
            R"("name":"Show","series_id":7,"air_date":-3000000000,"start_time":1700000000)")
                                                              << "Show - 2023-11-14";
    // Text in place of a number counts as no date, and the name then stands alone without a
    // trailing dash.
    QTest::newRow("series without any date")
            << QByteArray(R"("name":"Show","series_id":7,"air_date":"soon")") << "Show";
    QTest::newRow("series title sanitized")
            << QByteArray(R"("name":"Show","title":"Who? Me.","series_id":7)") << "Show - Who_ Me";
    // A single programme gets the year of its air date in brackets, where a series gets the full
    // date.
    QTest::newRow("programme with year")
            << QByteArray(R"("name":"Film?","air_date":930000000)") << "Film_ (1999)";
    QTest::newRow("programme, fraction of a second dropped")
            << QByteArray(R"("name":"Film","air_date":930000000.75)") << "Film (1999)";
    // A start time tells when it was recorded, not when it was made, so a programme takes no year
    // from it.
    QTest::newRow("programme without air date")
            << QByteArray(R"("name":"Film?","start_time":1700000000)") << "Film_";
    QTest::newRow("programme aired before 1900")
            << QByteArray(R"("name":"Film","air_date":-3000000000)") << "Film";
    // A series id of 0 means no series, and for a programme the title is left out.
    QTest::newRow("programme ignores its title")
            << QByteArray(R"("name":"Film","title":"Director's cut","series_id":0)") << "Film";
    QTest::newRow("trailing dots") << QByteArray(R"("name":"Movie...")") << "Movie";
    // The id is 2 to the power of 32, one step past what 32 bits can hold, so the recording is
    // named as a programme: no episode numbers, no title, just the year.
    QTest::newRow("series id beyond 32 bits is a programme") << QByteArray(
            R"("name":"Show","title":"Pilot","series_id":4294967296,"season_num":1,"episode_num":1,"air_date":930000000)")
                                                             << "Show (1999)";
    // Cut to 32 bits, this season would become 1 and give a false "s01e02"; it is dropped instead,
    // and the title is used.
    QTest::newRow("season beyond 32 bits counts as none") << QByteArray(
            R"("name":"Show","series_id":7,"season_num":4294967297,"episode_num":2,"title":"T")")
                                                          << "Show - T";
    // Without a name the result is empty although a title exists. exportBaseName then turns to the
    // job's name.
    QTest::newRow("no name") << QByteArray(R"("title":"Pilot","series_id":7)") << "";
}

void TestExportCommand::outputBaseName()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, base);
    // The row's tag serves as folder name, so a tag must be unique and usable as a path.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(RecordingFixture::writeMetadata(folder, {RecordingFixture::infoJson(program), {}}));
    // The leading :: is needed because the test method has the same name and would hide the
    // function.
    QCOMPARE(::outputBaseName(folder), base);
}

void TestExportCommand::outputBaseNameOfPaddedBlob()
{
    // Some writers store the description as a C string, NUL included: the library reads it, and
    // so must the export's name.
    const QString folder = m_dir.filePath("padded");
    RecordingFixture::Metadata metadata;
    // A strict JSON parser refuses bytes after the closing brace, so the three NULs have to be
    // removed before parsing.
    metadata.info = RecordingFixture::infoJson(R"("name":"Film","air_date":930000000)")
            + QByteArray(3, '\0');
    metadata.infoForm = RecordingFixture::Form::Blob;
    QVERIFY(RecordingFixture::writeMetadata(folder, metadata));
    QCOMPARE(::outputBaseName(folder), QString("Film (1999)"));
}

void TestExportCommand::unreadableMetadata()
{
    // Four ways for the metadata to fail: no folder, no matching row, JSON cut short, and a file
    // that is not a database. Each must give an empty name, which is the signal for exportBaseName
    // to try the next source.
    QCOMPARE(::outputBaseName(m_dir.filePath("missing")), QString());

    const QString noRow = m_dir.filePath("no-row");
    QVERIFY(RecordingFixture::writeMetadata(noRow,
                                            {RecordingFixture::infoJson(R"("name":"X")"),
                                             {},
                                             RecordingFixture::Form::Text,
                                             RecordingFixture::Form::Text,
                                             true,
                                             2}));
    QCOMPARE(::outputBaseName(noRow), QString());

    const QString notJson = m_dir.filePath("not-json");
    QVERIFY(RecordingFixture::writeMetadata(notJson, {"{\"program\": ", {}}));
    QCOMPARE(::outputBaseName(notJson), QString());

    const QString notDatabase = m_dir.filePath("not-a-database");
    QVERIFY(RecordingFixture::writeFile(notDatabase + "/tn_metadata.db", "plain text"));
    QCOMPARE(::outputBaseName(notDatabase), QString());
}

void TestExportCommand::fallbackNames_data()
{
    QTest::addColumn<QByteArray>("program"); // empty: no metadata file
    QTest::addColumn<QString>("jobName");
    QTest::addColumn<QString>("base");

    // The sources are tried in order: the metadata, the job's name, the folder's name. The next
    // one is used when a name comes out empty or starts with a dot.
    QTest::newRow("metadata wins") << QByteArray(R"("name":"Film")") << "Job"
                                   << "Film";
    QTest::newRow("no metadata: job name") << QByteArray() << "Late: Show?"
                                           << "Late - Show_";
    QTest::newRow("no name in metadata: job name")
            << QByteArray(R"("title":"T","series_id":1)") << "Job."
            << "Job";
    // Sanitized and trimmed, this job name is empty, so the folder's own name is left as the last
    // choice.
    QTest::newRow("job name of dots: folder name") << QByteArray() << " . . "
                                                   << "Rec 42";
    // A file with a leading dot is hidden on Unix systems, so such a name is passed over as a
    // whole; the dot is not stripped.
    QTest::newRow("metadata name starting with a dot: job name")
            << QByteArray(R"("name":".profile")") << "Job"
            << "Job";
    QTest::newRow("job name starting with a dot: folder name") << QByteArray() << ".hidden"
                                                               << "Rec 42";
    // The limit applies to names from metadata as well: 300 letters are cut to 246, and the job's
    // name is not used in their place.
    QTest::newRow("long metadata name cut to fit")
            << QByteArray(R"("name":")" + QByteArray(300, 'a') + R"(")") << "Job"
            << QString(246, 'a');
}

void TestExportCommand::fittedNames_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("fitted");

    // 255 bytes less ".mp4.part" leave 246 bytes of UTF-8 for the name.
    QTest::newRow("short name unchanged") << "Film (1999)" << false << "Film (1999)";
    QTest::newRow("300 ASCII characters") << QString(300, 'x') << false << QString(246, 'x');
    QTest::newRow("246 bytes exactly") << QString(246, 'x') << false << QString(246, 'x');
    // The limit is in bytes, not characters: 125 of these take 250 bytes, and 123 take exactly
    // 246.
    QTest::newRow("125 two-byte characters")
            << QString(125, QChar(0xe9)) << false << QString(123, QChar(0xe9));
    // Three bytes each: 270 in all, and 82 of them fill the 246.
    QTest::newRow("90 CJK characters")
            << QString(90, QChar(0x65e5)) << false << QString(82, QChar(0x65e5));
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8e\xac"); // four bytes, a surrogate pair
    // 61 characters take 244 bytes. The two bytes left over cannot hold another one, and half a
    // surrogate pair would not be valid text.
    QTest::newRow("characters beyond the BMP stay whole")
            << emoji.repeated(70) << false << emoji.repeated(61);
    const QString accented = QString::fromUtf8("e\xcc\x81"); // e and a combining accent: 3 bytes
    // "ab" and 81 accented letters take 245 bytes. The next e would still fit, but its accent
    // would not, so both are dropped.
    QTest::newRow("combining marks stay with their letter")
            << "ab" + accented.repeated(90) << false << "ab" + accented.repeated(81);
    // The 246th byte is the blank. The cut leaves it at the end, and it is removed afterwards,
    // which gives 245.
    QTest::newRow("cut leaves no trailing space or dot")
            << QString(245, 'x') + " . yy" << false << QString(245, 'x');
    // Windows treats these names as devices whatever their case or extension. The underscore goes
    // before the first dot, since "nul.Show_" would still name the device. The platform is a
    // parameter, so both sets of rules can be tested anywhere.
    QTest::newRow("reserved name on Windows") << "CON" << true << "CON_";
    QTest::newRow("reserved name, any case, before a dot") << "nul.Show" << true << "nul_.Show";
    QTest::newRow("numbered device name") << "COM1" << true << "COM1_";
    QTest::newRow("longer word is no device name") << "Console" << true << "Console";
    QTest::newRow("reserved name elsewhere stays") << "CON" << false << "CON";
}

void TestExportCommand::fittedNames()
{
    QFETCH(QString, base);
    QFETCH(bool, windows);
    QFETCH(QString, fitted);
    const QString got = fitExportBaseName(base, windows);
    QCOMPARE(got, fitted);
    // Checks the rule itself next to the expected text: with its suffix the name may not exceed
    // 255 bytes, a common limit for a file name.
    QVERIFY(got.toUtf8().size() + QByteArray(".mp4.part").size() <= 255);
}

void TestExportCommand::fallbackNames()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, jobName);
    QFETCH(QString, base);
    // The folder's last part is "Rec 42" in each row, as that is the name expected when metadata
    // and job name both fail.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + "/Rec 42");
    QVERIFY(QDir().mkpath(folder));
    if (!program.isEmpty())
        QVERIFY(RecordingFixture::writeMetadata(folder, {RecordingFixture::infoJson(program), {}}));
    QCOMPARE(exportBaseName(folder, jobName), base);
    // With a slash at the end the last part of the path is empty, so the folder's name has to be
    // found without it.
    QCOMPARE(exportBaseName(folder + "/", jobName), base);
}

void TestExportCommand::playlistsAgainstMedia_data()
{
    // A null string means the playlist is not written at all, which differs from an empty file.
    QTest::addColumn<QString>("video"); // video.m3u8; null: none
    QTest::addColumn<int>("videoSize"); // bytes of video1
    QTest::addColumn<QString>("problem");
    QTest::addColumn<double>("seconds");

    // Two ranges of 100 bytes cover bytes 0 to 199 of video1, so 200 bytes are just enough. The
    // durations add up to 2.0 + 2.5 = 4.5 seconds.
    const QString two = "#EXTM3U\n#EXTINF:2.000,\n#EXT-X-BYTERANGE:100@0\nvideo1\n"
                        "#EXTINF:2.500,\n#EXT-X-BYTERANGE:100@100\nvideo1\n#EXT-X-ENDLIST\n";
    QTest::newRow("every range inside") << two << 200 << "" << 4.5;
    QTest::newRow("a range past the end")
            << two << 150 << "video1 is shorter than its playlist says" << 0.0;
    // The second range has no offset and starts where the first ended, at 100. It therefore needs
    // 200 bytes, and 199 must be refused.
    const QString follow = "#EXTINF:2,\n#EXT-X-BYTERANGE:100@0\nvideo1\n#EXTINF:2,\n"
                           "#EXT-X-BYTERANGE:100\nvideo1\n";
    QTest::newRow("range without offset follows the last") << follow << 200 << "" << 4.0;
    QTest::newRow("range without offset past the end")
            << follow << 199 << "video1 is shorter than its playlist says" << 0.0;
    // The init segment is measured too: the media segment takes the whole file, but the map asks
    // for 300 of 200 bytes.
    QTest::newRow("init segment range past the end")
            << "#EXT-X-MAP:URI=\"video1\",BYTERANGE=\"300@0\"\n#EXTINF:1,\nvideo1\n"
            << 200 << "video1 is shorter than its playlist says" << 0.0;
    QTest::newRow("whole file without a range") << "#EXTINF:6.5,\nvideo1\n" << 10 << "" << 6.5;
    // The path is refused because it leaves the folder, whether or not such a file exists, and it
    // is not reported as missing.
    QTest::newRow("a path out of the folder")
            << "#EXTINF:1,\n../other/video1\n"
            << 10 << "video.m3u8 names a file outside the recording" << 0.0;
    QTest::newRow("a URL") << "#EXTINF:1,\nfile:///etc/passwd\n"
                           << 10 << "video.m3u8 names a file outside the recording" << 0.0;
    QTest::newRow("a media file that is gone") << "#EXTINF:1,\nvideo2\n"
                                               << 10 << "video2 is missing" << 0.0;
    // "many" is no number. The playlist is refused rather than read as if it had no range.
    QTest::newRow("an unreadable range") << "#EXT-X-BYTERANGE:many@0\nvideo1\n"
                                         << 10 << "video.m3u8 holds an unreadable byte range" << 0.0;
    QTest::newRow("no video playlist") << QString() << 10 << "video.m3u8 cannot be read" << 0.0;

    // ffmpeg opens every file a tag names; each must be a file of the recording.
    const QString outside = "video.m3u8 names a file outside the recording";
    // Puts the tag ahead of a valid six-second segment, so an accepted tag gives 6 seconds and the
    // tag alone decides the outcome.
    const auto tagged = [](const QString &tag) { return tag + "\n#EXTINF:6,\nvideo1\n"; };
    // A null problem stands for the message about a file outside the recording, an empty one for a
    // tag that is accepted.
    const struct
    {
        const char *row;
        const char *tag;
        const char *problem;
    } tags[] = {
            {"an init segment in the folder", "#EXT-X-MAP:URI=\"video1\"", ""},
            {"a key in the folder", "#EXT-X-KEY:METHOD=AES-128,URI=\"audio1\"", ""},
            {"a key outside the folder", "#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/passwd\"",
             nullptr},
            {"an unquoted key URI", "#EXT-X-KEY:METHOD=AES-128,URI=/etc/passwd", nullptr},
            {"a blank before the URI", "#EXT-X-KEY:METHOD=AES-128, URI=\"../key\"", nullptr},
            {"a lower-case uri", "#EXT-X-KEY:METHOD=AES-128,uri=\"/etc/passwd\"", nullptr},
            {"a key file that is gone", "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"",
             "key.bin is missing"},
            {"a second URI in the init segment tag",
             "#EXT-X-MAP:URI=\"video1\",URI=\"/etc/passwd\"", nullptr},
            {"a session key", "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"http://elsewhere/k\"", nullptr},
            {"a part", "#EXT-X-PART:DURATION=1,URI=\"../other/video1\"", nullptr},
            {"a preload hint", "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"/dev/zero\"", nullptr},
            {"a rendition report", "#EXT-X-RENDITION-REPORT:URI=\"../x.m3u8\",LAST-MSN=1", nullptr},
            {"an I-frame stream", "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"//host/x\"", nullptr},
            {"an attribute ending in URI", "#EXT-X-OTHER:KEYURI=\"/etc/passwd\"", nullptr},
            // ffmpeg ends a line at a carriage return: the path is a segment of its own.
            {"a URI behind a lone carriage return", "#EXT-X-KEY:METHOD=NONE\r/etc/passwd", nullptr},
    };
    // The pointer is tested before its first character is read, because most rows leave it null.
    for (const auto &t : tags)
        QTest::newRow(t.row) << tagged(QString::fromLatin1(t.tag)) << 10
                             << (t.problem ? QString::fromLatin1(t.problem) : outside)
                             << (t.problem && !*t.problem ? 6.0 : 0.0);
}

void TestExportCommand::playlistsAgainstMedia()
{
    QFETCH(QString, video);
    QFETCH(int, videoSize);
    QFETCH(QString, problem);
    QFETCH(double, seconds);
    const QString folder = m_dir.filePath("playlists/" + QString::fromLatin1(QTest::currentDataTag()));
    // The rendition's name holds a comma inside its quotes. Attributes split at each comma would
    // come apart here, and the URI behind it could be missed.
    QVERIFY(RecordingFixture::writeFile(folder + "/master.m3u8",
                                        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"audio\"\n"
                                        "video.m3u8\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\","
                                        "NAME=\"Track, 1\",URI=\"audio1.m3u8\"\n"));
    // The audio is sound in each row and at 4 seconds no longer than any accepted video, so
    // problem and length come from the video side.
    QVERIFY(RecordingFixture::writeFile(folder + "/audio1.m3u8", "#EXTINF:4.0,\naudio1\n"));
    QVERIFY(RecordingFixture::writeFile(folder + "/audio1", QByteArray(50, 'a')));
    // Written even when the playlist names another file, so "video2 is missing" cannot be due to
    // an empty folder.
    QVERIFY(RecordingFixture::writeFile(folder + "/video1", QByteArray(videoSize, 'v')));
    if (!video.isNull())
        QVERIFY(RecordingFixture::writeFile(folder + "/video.m3u8", video.toUtf8()));
    const ExportPlaylists got = checkExportPlaylists(folder);
    QCOMPARE(got.problem, problem);
    // The length is compared just for accepted playlists; the 0.0 in the other rows is a filler.
    if (problem.isEmpty())
        QCOMPARE(got.seconds, seconds);
}

// The rendition and its files are in order, so the stray path is the one thing that can be
// refused.
void TestExportCommand::masterUriOutsideVariants()
{
    // Without a variant ffmpeg reads the master as a media playlist and opens each URI line.
    const QString folder = m_dir.filePath("playlists/stray-uri");
    QVERIFY(RecordingFixture::writeFile(folder + "/master.m3u8",
                                        "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\","
                                        "URI=\"audio1.m3u8\"\n#EXTINF:1,\n/etc/passwd\n"));
    QVERIFY(RecordingFixture::writeFile(folder + "/audio1.m3u8", "#EXTINF:4.0,\naudio1\n"));
    QVERIFY(RecordingFixture::writeFile(folder + "/audio1", QByteArray(50, 'a')));
    QCOMPARE(checkExportPlaylists(folder).problem,
             QString("master.m3u8 names a file outside the recording"));
}

void TestExportCommand::masterTagUris_data()
{
    QTest::addColumn<QString>("tag"); // one line added to a master the generator would write
    QTest::addColumn<QString>("problem");

    const QString outside = "master.m3u8 names a file outside the recording";
    // The plain master must pass, or the refusals below would prove nothing about the added tag.
    // An empty tag adds a blank line.
    QTest::newRow("as generated") << ""
                                  << "";
    // The first URI is valid and the second is not, so a check that stops at the first match would
    // let this through.
    QTest::newRow("a second URI in a rendition")
            << "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",URI=\"audio1.m3u8\",URI=\"/etc/passwd\""
            << outside;
    QTest::newRow("a session key outside")
            << "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"../k\"" << outside;
    // The tag itself is allowed; what counts is that its file lies in the folder and exists.
    QTest::newRow("a session key in the folder") << "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"audio1\""
                                                 << "";
    QTest::newRow("an I-frame playlist outside")
            << "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"http://elsewhere/i.m3u8\"" << outside;
    // An I-frame playlist of the folder is read like any media playlist.
    QTest::newRow("an I-frame playlist naming a file outside")
            << "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"iframes.m3u8\""
            << "iframes.m3u8 names a file outside the recording";
    // The NUL is added as a QChar because a C string literal would end there. What follows it must
    // be checked like a path on a line of its own.
    QTest::newRow("a URI behind a NUL")
            << QString("#EXT-X-INDEPENDENT-SEGMENTS") + QChar(0) + "/etc/passwd" << outside;
}

void TestExportCommand::masterTagUris()
{
    QFETCH(QString, tag);
    QFETCH(QString, problem);
    const QString folder = m_dir.filePath("master-tags/"
                                          + QString::fromLatin1(QTest::currentDataTag()));
    // Contains a variant, unlike the master in masterUriOutsideVariants, so video.m3u8 is read as
    // a media playlist.
    QVERIFY(RecordingFixture::writeFile(
            folder + "/master.m3u8",
            ("#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-STREAM-INF:BANDWIDTH=2000000,AUDIO=\"audio\"\n"
             "video.m3u8\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track 1\",DEFAULT=YES,"
             "AUTOSELECT=YES,URI=\"audio1.m3u8\"\n"
             + tag + "\n")
                    .toUtf8()));
    QVERIFY(RecordingFixture::writeFile(folder + "/video.m3u8", "#EXTINF:4.0,\nvideo1\n"));
    QVERIFY(RecordingFixture::writeFile(folder + "/audio1.m3u8", "#EXTINF:4.0,\naudio1\n"));
    // Written for each row although one alone names it. The accepted rows thereby show that a
    // playlist nobody refers to does not count.
    QVERIFY(RecordingFixture::writeFile(folder + "/iframes.m3u8", "#EXTINF:4.0,\n/etc/passwd\n"));
    QVERIFY(RecordingFixture::writeFile(folder + "/video1", QByteArray(50, 'v')));
    QVERIFY(RecordingFixture::writeFile(folder + "/audio1", QByteArray(50, 'a')));
    QCOMPARE(checkExportPlaylists(folder).problem, problem);
}

void TestExportCommand::mp4Tracks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("tracks"); // "handler seconds"

    const QByteArray ftyp = box("ftyp", "isom\0\0\0\1isom");
    // The lengths are 270000 / 90000 = 3 and 72000 / 48000 = 1.5 seconds. The movie header comes
    // first and has to be skipped to reach the tracks.
    const QByteArray moov = box("moov",
                                box("mvhd", QByteArray(100, 0)) + trak("vide", 90000, 270000)
                                        + trak("soun", 48000, 72000));
    const QByteArray mdat = box("mdat", QByteArray(64, 'm'));
    QTest::newRow("movie box first") << ftyp + moov + mdat << QStringList{"vide 3", "soun 1.5"};
    // The size field of the media box is 1, so its true length stands behind the type. A reader
    // that took the 1 as the length would not find the movie box after it.
    QTest::newRow("movie box after 64-bit media data")
            << ftyp + box("mdat", QByteArray(64, 'm'), true) + moov
            << QStringList{"vide 3", "soun 1.5"};
    // 6000000000 does not fit in 32 bits; divided by a time scale of 1000000 it gives 6000
    // seconds.
    QTest::newRow("media header version 1")
            << ftyp + box("moov", trak("vide", 1000000, 6000000000ULL, 1))
            << QStringList{"vide 6000"};
    // A scale of 0 would divide by zero. That track is left out, and the one after it is still
    // read, as 20 / 10 = 2 seconds.
    QTest::newRow("zero time scale left out")
            << ftyp + box("moov", trak("vide", 0, 10) + trak("soun", 10, 20))
            << QStringList{"soun 2"};
    // The box claims ten bytes more than the file holds. No track is reported, not even the first,
    // which is complete.
    QTest::newRow("movie box cut short") << ftyp + moov.left(moov.size() - 10) << QStringList();
    QTest::newRow("no movie box") << ftyp + mdat << QStringList();
    // A size of 4 is less than the 8-byte header, so it cannot lead to the next box. Reading stops
    // there, and the whole movie box behind it is not used.
    QTest::newRow("box smaller than its header")
            << QByteArray::fromHex("00000004moov") + moov << QStringList();
    // Taken as a box size, the first four letters come to more than a billion bytes, far past the
    // end of the text.
    QTest::newRow("not an MP4 file") << QByteArray("Conversion failed!\n") << QStringList();
}

void TestExportCommand::mp4Tracks()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, tracks);
    // The buffer reads straight from file, which has to outlive it; the parser gets a device, so
    // no file on disk is needed.
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QStringList got;
    // Turns each track into text such as "soun 1.5", so kind, length and order are compared at
    // once.
    for (const Mp4Track &t : readMp4Tracks(buffer))
        got << QString::fromLatin1(t.handler) + " " + QString::number(t.seconds);
    QCOMPARE(got, tracks);
}

void TestExportCommand::shortTrack_data()
{
    QTest::addColumn<QList<double>>("seconds");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("shortTrack");

    // The result is the index of a track that is too short, or -1 if there is none. Here 0.03
    // seconds are missing, which is let pass.
    QTest::newRow("all as long") << QList<double>{30.0, 29.97} << 30.0 << -1;
    // The index counts from 0 through all tracks, video included, so this is 0 and the second
    // audio track in the next row is 2.
    QTest::newRow("video far short") << QList<double>{3.8, 30.0} << 30.0 << 0;
    QTest::newRow("second audio far short") << QList<double>{30.0, 30.0, 12.0} << 30.0 << 2;
    // 2.5 seconds are missing, and a tenth of 30 is 3.
    QTest::newRow("within a tenth") << QList<double>{27.5} << 30.0 << -1;
    // 0.6 seconds are missing, far more than a tenth of 1.8, and the track still passes: a share
    // of the length alone would be too strict for short recordings.
    QTest::newRow("short recording within half a second") << QList<double>{1.2} << 1.8 << -1;
    // With an expected length of 0 there is nothing to fall short of, so an empty track is
    // accepted.
    QTest::newRow("nothing expected") << QList<double>{0.0} << 0.0 << -1;
}

void TestExportCommand::shortTrack()
{
    QFETCH(QList<double>, seconds);
    QFETCH(double, expected);
    QFETCH(int, shortTrack);
    QList<Mp4Track> tracks;
    for (double s : seconds)
        tracks.append({"vide", s});
    QCOMPARE(shortMp4Track(tracks, expected), shortTrack);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"
