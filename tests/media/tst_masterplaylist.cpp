// The device's master playlist: the rewrite of its text, and the fetch against the simulated
// device's web server.

#include "masterplaylist.h"
#include "mediafixtures.h"
#include "simprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace {

const QUrl kBase(QStringLiteral("http://127.0.10.1:8080/hls/master.m3u8"));
// Same host as in kBase, and also the simulated device's address: it selects the device when
// faults are set or cleared, so the two constants have to agree.
const QString kHost = QStringLiteral("127.0.10.1");

// Joins with the separator between entries only. A body that has to end in a line break therefore
// needs a last empty entry, as in the rows ending in "".
QByteArray lines(const QStringList &list, const char *end = "\n")
{
    return list.join(QLatin1String(end)).toUtf8();
}

} // namespace

// Runs table-driven checks of the playlist text functions, then fetches through a simulator. Qt
// Test runs each slot once per row of the _data slot with the same name. The text tests work on
// kBase alone; the fetch tests first call startSim(), which fills m_sim, and only then
// masterUrl(), which dereferences it. One simulator serves all the fetch rows, so each begins by
// resetting it.
class TestMasterPlaylist : public QObject
{
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
    void urisOfAMediaPlaylist_data();
    void urisOfAMediaPlaylist();
    void attribute_data();
    void attribute();
    void absolutizeMedia_data();
    void absolutizeMedia();

    void fetch_data();
    void fetch();
    void fetchTimesOut();
    void fetchFollowsRedirect();
    void rewriteAfterRedirect();

private:
    // Returns false when the recording, the process or the reset fails; callers wrap it in QVERIFY
    // so that the test stops before m_sim is used.
    bool startSim();
    QUrl masterUrl() const;

    // Declared before m_sim so that it is destroyed after it: the simulator object goes first,
    // then the directory holding the drive it was given.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimProcess> m_sim;
};

// Each row gives a body and the whole text expected back. An empty result means the body is no
// master at all, which differs from a master whose variants were all dropped: that one still
// yields "#EXTM3U".
void TestMasterPlaylist::rewrite_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // empty: refused

    const QString audio = R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="Audio 1",URI="audio1.m3u8")";
    const QString audioAbs =
            R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="Audio 1",URI="http://127.0.10.1:8080/hls/audio1.m3u8")";
    const QString inf = R"(#EXT-X-STREAM-INF:BANDWIDTH=2000000,AUDIO="aud")";

    QTest::newRow("relative variant resolved on the device")
            << lines({"#EXTM3U", inf, "stream/video.m3u8"})
            << QStringList{"#EXTM3U", inf, "http://127.0.10.1:8080/hls/stream/video.m3u8"}.join('\n');
    // From /hls/, "../v/a.m3u8" climbs one level to /v/a.m3u8, and "/root.m3u8" starts at the
    // root. The port 8080 is carried over in both.
    QTest::newRow("parent and host-relative references")
            << lines({"#EXTM3U", inf, "../v/a.m3u8", inf, "/root.m3u8"})
            << QStringList{"#EXTM3U", inf, "http://127.0.10.1:8080/v/a.m3u8", inf,
                           "http://127.0.10.1:8080/root.m3u8"}
                       .join('\n');
    // Only the host has to match: port 9 and https both pass although kBase has port 8080 and
    // http. The scheme comes out in lower case, while the path keeps its capitals and its query.
    QTest::newRow("absolute variant on the device as written")
            << lines({"#EXTM3U", inf, "http://127.0.10.1:9/x/VIDEO.m3u8?a=1", inf,
                      "HTTPS://127.0.10.1/y.m3u8"})
            << QStringList{"#EXTM3U", inf, "http://127.0.10.1:9/x/VIDEO.m3u8?a=1", inf,
                           "https://127.0.10.1/y.m3u8"}
                       .join('\n');
    QTest::newRow("variant URI line trimmed")
            << lines({"#EXTM3U", inf, "  video.m3u8 \t"})
            << QStringList{"#EXTM3U", inf, "http://127.0.10.1:8080/hls/video.m3u8"}.join('\n');
    QTest::newRow("audio rendition absolute, media line without URI unchanged")
            << lines({"#EXTM3U", audio, R"(#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="s",NAME="x")", inf,
                      "video.m3u8"})
            << QStringList{"#EXTM3U", audioAbs,
                           R"(#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="s",NAME="x")", inf,
                           "http://127.0.10.1:8080/hls/video.m3u8"}
                       .join('\n');
    // "audio1.m3u8" is already listed by the audio rendition, so this variant would offer the same
    // playlist twice. Its tag, the blank line and the URI go together; the end tag after them
    // stays.
    QTest::newRow("variant repeating an audio rendition dropped with its URI")
            << lines({"#EXTM3U", audio, inf, "video.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=128000", "",
                      "audio1.m3u8", "#EXT-X-ENDLIST"})
            << QStringList{"#EXTM3U", audioAbs, inf, "http://127.0.10.1:8080/hls/video.m3u8",
                           "#EXT-X-ENDLIST"}
                       .join('\n');
    // The blank after "#EXTM3U" and the one after the URI stay. The empty line and the one of two
    // spaces between tag and URI go, which leaves the URI directly below its tag.
    QTest::newRow("blank lines before a variant URI go, others stay")
            << lines({"#EXTM3U", "", inf, "", "  ", "video.m3u8", "", "#EXT-X-FOO", ""})
            << QStringList{"#EXTM3U", "",           inf, "http://127.0.10.1:8080/hls/video.m3u8",
                           "",        "#EXT-X-FOO", ""}
                       .join('\n');
    // CR LF has to count as one break; counting it as two would add blank lines to the output. The
    // last expected "" is the line break at the end of the body.
    QTest::newRow("CR LF and lone CR become LF")
            << QByteArray("#EXTM3U\r\n#EXT-X-VERSION:6\r") + inf.toUtf8() + "\r\nvideo.m3u8\r\n"
            << QStringList{"#EXTM3U", "#EXT-X-VERSION:6", inf,
                           "http://127.0.10.1:8080/hls/video.m3u8", ""}
                       .join('\n');
    // SERVER-URI is covered as well as URI, and the unquoted IV after a rewritten value stays as
    // it was. The I-frame entry survives although it names the same playlist as the variant:
    // dropping repeats concerns audio renditions.
    QTest::newRow("every URI attribute made absolute")
            << lines({"#EXTM3U", inf, "video.m3u8",
                      R"(#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=200000,URI="video.m3u8")",
                      R"(#EXT-X-SESSION-DATA:DATA-ID="x",URI="data.json")",
                      R"(#EXT-X-SESSION-KEY:METHOD=AES-128,URI="key.bin",IV=0x1)",
                      R"(#EXT-X-CONTENT-STEERING:SERVER-URI="/steer.json")"})
            << QStringList{"#EXTM3U",
                           inf,
                           "http://127.0.10.1:8080/hls/video.m3u8",
                           R"(#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=200000,URI="http://127.0.10.1:8080/hls/video.m3u8")",
                           R"(#EXT-X-SESSION-DATA:DATA-ID="x",URI="http://127.0.10.1:8080/hls/data.json")",
                           R"(#EXT-X-SESSION-KEY:METHOD=AES-128,URI="http://127.0.10.1:8080/hls/key.bin",IV=0x1)",
                           R"(#EXT-X-CONTENT-STEERING:SERVER-URI="http://127.0.10.1:8080/steer.json")"}
                       .join('\n');
    // With no URI line left to pair with, the tag and the blank lines after it are passed through
    // unchanged.
    QTest::newRow("variant tag at the end without URI")
            << lines({"#EXTM3U", inf, "video.m3u8", inf, "", ""})
            << QStringList{"#EXTM3U", inf, "http://127.0.10.1:8080/hls/video.m3u8", inf, "", ""}.join(
                       '\n');
    QTest::newRow("UTF-8 names survive")
            << lines({"#EXTM3U", R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="Español",URI="a.m3u8")", inf,
                      "v.m3u8"})
            << QStringList{"#EXTM3U",
                           R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="Español",URI="http://127.0.10.1:8080/hls/a.m3u8")",
                           inf, "http://127.0.10.1:8080/hls/v.m3u8"}
                       .join('\n');

    // Hostile masters: nothing off the device's web server survives.
    const QString kept = "http://127.0.10.1:8080/hls/video.m3u8";
    const struct
    {
        const char *name;
        const char *variant;
    } droppedVariants[] = {
            {"local file variant", "file:///etc/passwd"},
            {"script variant", "javascript:alert(1)"},
            {"data variant", "data:application/x-mpegurl,#EXTM3U"},
            {"other host variant", "http://elsewhere.example/v.m3u8"},
            {"network-path variant", "//elsewhere.example/v.m3u8"},
            {"host as user name", "http://127.0.10.1@elsewhere.example/v.m3u8"},
            {"host as prefix", "http://127.0.10.1.elsewhere.example/v.m3u8"},
            {"other scheme on the host", "ftp://127.0.10.1/v.m3u8"},
    };
    for (const auto &row : droppedVariants) {
        QTest::newRow(row.name) << lines({"#EXTM3U", inf, row.variant, inf, "video.m3u8"})
                                << QStringList{"#EXTM3U", inf, kept}.join('\n');
    }
    // Single lines put between the header and a good variant. Each has to vanish alone, without
    // causing the rest of the master to be refused.
    const struct
    {
        const char *name;
        const char *line;
    } droppedLines[] = {
            {"audio rendition on another host",
             R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="A",URI="http://elsewhere.example/a.m3u8")"},
            {"audio rendition as a local file", R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="file:///etc/passwd")"},
            {"I-frame variant off the device",
             R"(#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI="//elsewhere.example/i.m3u8")"},
            {"session key off the device", R"(#EXT-X-SESSION-KEY:METHOD=AES-128,URI="file:///k")"},
            {"steering server off the device",
             R"(#EXT-X-CONTENT-STEERING:SERVER-URI="https://elsewhere.example/s")"},
            // The comma inside the quoted name is no attribute separator: the real URI is the second.
            {"comma in a quoted value",
             R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="x,URI=",URI="file:///etc/passwd")"},
            {"unclosed quote", R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="file:///etc/passwd)"},
            {"unquoted URI", R"(#EXT-X-MEDIA:TYPE=AUDIO,URI=file:///etc/passwd)"},
            {"stray URI line off the device", "file:///etc/passwd"},
            // Outside the attribute-list grammar each reader finds its own attributes: such a line
            // is dropped, whatever it seems to name.
            {"blank before a name", R"(#EXT-X-MEDIA:TYPE=AUDIO, URI="file:///etc/passwd")"},
            {"lower-case name", R"(#EXT-X-MEDIA:TYPE=AUDIO,uri="file:///etc/passwd")"},
            {"text after a closing quote",
             R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="a"URI="file:///etc/passwd")"},
            {"quote inside an unquoted value", R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME=a"b,URI="a.m3u8")"},
            {"name twice", R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a.m3u8",URI="b.m3u8")"},
            {"trailing comma", R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a.m3u8",)"},
            {"empty unquoted value", R"(#EXT-X-MEDIA:TYPE=,URI="a.m3u8")"},
            {"tag value that is no attribute list", "#EXT-X-FOO:file:///etc/passwd"},
            {"version that is no number", "#EXT-X-VERSION:file:///etc/passwd"},
            {"lower-case tag kept as a comment",
             R"(#ext-x-media:TYPE=AUDIO,URI="file:///etc/passwd")"},
            {"tag after white space", R"(  #EXT-X-MEDIA:TYPE=AUDIO,URI="file:///etc/passwd")"},
            {"tag name with a blank", R"(#EXT-X-MEDIA :TYPE=AUDIO,URI="file:///etc/passwd")"},
    };
    for (const auto &row : droppedLines) {
        QTest::newRow(row.name) << lines({"#EXTM3U", row.line, inf, "video.m3u8"})
                                << QStringList{"#EXTM3U", inf, kept}.join('\n');
    }
    // Counterpart of the dropped row with the same name value: "URI=" inside the quotes stays as
    // text, and only the attribute after it is resolved.
    QTest::newRow("comma in a quoted value, URI on the device")
            << lines({"#EXTM3U", R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="x,URI=",URI="a.m3u8")", inf,
                      "video.m3u8"})
            << QStringList{"#EXTM3U",
                           R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="x,URI=",URI="http://127.0.10.1:8080/hls/a.m3u8")",
                           inf, kept}
                       .join('\n');
    // Lines found between a variant tag and its URI are written out ahead of the tag, so that tag
    // and URI end up adjacent. The blank line there is dropped, and the session data still has its
    // own URI resolved.
    QTest::newRow("tag between a variant and its URI")
            << lines({"#EXTM3U", inf, R"(#EXT-X-SESSION-DATA:DATA-ID="d",URI="d.json")", "# note",
                      "", "video.m3u8"})
            << QStringList{"#EXTM3U",
                           R"(#EXT-X-SESSION-DATA:DATA-ID="d",URI="http://127.0.10.1:8080/hls/d.json")",
                           "# note", inf, kept}
                       .join('\n');
    // A URI line with no variant tag before it is held to the same host rule and resolved like any
    // other.
    QTest::newRow("stray URI line on the device made absolute")
            << lines({"#EXTM3U", inf, "video.m3u8", "extra.m3u8"})
            << QStringList{"#EXTM3U", inf, kept, "http://127.0.10.1:8080/hls/extra.m3u8"}.join('\n');
    // Without a colon and attributes the tag is not a usable variant, so "bare.m3u8" must not
    // survive as a stray line. The same tag at the very end disappears too, unlike a well-formed
    // one without a URI.
    QTest::newRow("variant tag without attributes dropped with its URI")
            << lines({"#EXTM3U", "#EXT-X-STREAM-INF", "bare.m3u8", inf, "video.m3u8",
                      "#EXT-X-STREAM-INF"})
            << QStringList{"#EXTM3U", inf, kept}.join('\n');
    // The header alone comes back, not an empty string: the body was a master, but nothing in it
    // was on the device.
    QTest::newRow("no variant left")
            << lines({"#EXTM3U", inf, "file:///etc/passwd"}) << QString("#EXTM3U");
    QTest::newRow("media playlist refused") << lines(
            {"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2.0,", "seg0.ts", "#EXT-X-ENDLIST"})
                                            << QString();
    // Tags are case-sensitive. Read as a comment, this line leaves the body with no variant, so
    // the whole body is refused.
    QTest::newRow("lower-case tag is not a variant")
            << lines({"#EXTM3U", "#ext-x-stream-inf:BANDWIDTH=1", "v.m3u8"}) << QString();
    QTest::newRow("HTML page refused") << QByteArray("<html><body>nope</body></html>") << QString();
    QTest::newRow("empty body refused") << QByteArray() << QString();
}

void TestMasterPlaylist::urisOfAMediaPlaylist_data()
{
    // A body without variants, which the player would read itself from the device's URL.
    QTest::addColumn<QByteArray>("body");
    // True only when every URI in the body, on a line of its own or in an attribute, resolves to
    // the device. One bad entry makes the whole body false, since here nothing is removed line by
    // line.
    QTest::addColumn<bool>("onDevice");
    // Ends in a line break, so each row can append complete lines directly.
    const QByteArray head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    QTest::newRow("segments on the device")
            << head + "#EXTINF:2.0,Security\nseg0.ts\n#EXTINF:2.0,\nhttp://127.0.10.1/s1.ts\n"
            << true;
    // A raw literal does not interpret \n, so the line breaks stand in ordinary literals between
    // the raw ones; the compiler joins them all into one string before the + is applied.
    QTest::newRow("map and key on the device") << head
                    + R"(#EXT-X-MAP:URI="init.mp4")"
                      "\n"
                      R"(#EXT-X-KEY:METHOD=AES-128,URI="/k.bin")"
                      "\n#EXTINF:2,\ns.m4s\n" << true;
    QTest::newRow("segment as a local file") << head + "#EXTINF:2,\nfile:///etc/passwd\n" << false;
    QTest::newRow("segment on another host") << head + "#EXTINF:2,\n//elsewhere.example/s.ts\n"
                                             << false;
    QTest::newRow("map off the device") << head
                    + R"(#EXT-X-MAP:URI="file:///i.mp4")"
                      "\n" << false;
    // "/k.bin" would resolve to the device, but the blank before the name breaks the attribute
    // grammar. Readers may disagree on what such a line names, so the answer is false.
    QTest::newRow("URI outside the grammar") << head
                    + R"(#EXT-X-KEY:METHOD=AES-128, URI="/k.bin")"
                      "\n" << false;
    // Formally a comment, yet it is shaped like a tag and a lenient reader could follow its URI.
    // The plain "# file:..." comment in the last row is accepted.
    QTest::newRow("lower-case tag naming a URI") << head
                    + R"(#ext-x-map:uri="file:///i.mp4")"
                      "\n" << false;
    QTest::newRow("tag after white space") << head
                    + R"(   #EXT-X-MAP:URI="file:///i.mp4")"
                      "\n" << false;
    QTest::newRow("comments") << head + "# file:///etc/passwd\n#EXTINF:2,\ns.ts\n" << true;
}

void TestMasterPlaylist::urisOfAMediaPlaylist()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, onDevice);
    // An empty rewrite proves that the body has no variants, which is the case the second check
    // exists for.
    QCOMPARE(rewriteHlsMaster(body, kBase), QString());
    QCOMPARE(hlsUrisOnHost(body, kBase), onDevice);
}

// No host is passed here, unlike in rewriteAfterRedirect(); the rows expect the host of kBase to
// be the one allowed.
void TestMasterPlaylist::rewrite()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(rewriteHlsMaster(body, kBase), expected);
}

// An empty value is expected for a missing attribute, an unquoted one, an empty one and a
// malformed list alike, so a caller cannot tell these apart from the result.
void TestMasterPlaylist::attribute_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The comma inside NAME is there to catch splitting at every comma, which would return "A" for
    // NAME.
    const QString media = R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="A, B",URI="a1.m3u8")";
    QTest::newRow("last attribute") << media << "URI"
                                    << "a1.m3u8";
    QTest::newRow("value with a comma") << media << "NAME"
                                        << "A, B";
    QTest::newRow("first attribute") << R"(#EXT-X-SESSION-DATA:DATA-ID="d",VALUE="v")"
                                     << "DATA-ID"
                                     << "d";
    QTest::newRow("missing") << media << "LANGUAGE"
                             << "";
    // TYPE is present with the value AUDIO, but only quoted strings are returned.
    QTest::newRow("unquoted value is not taken") << media << "TYPE"
                                                 << "";
    QTest::newRow("empty value") << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="")"
                                 << "URI"
                                 << "";
    QTest::newRow("case-sensitive") << media << "uri"
                                    << "";
    // A longer name that ends in the one asked for is another attribute.
    QTest::newRow("name matched whole")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,SERVER-URI="s.json",URI="a.m3u8")"
            << "URI"
            << "a.m3u8";
    QTest::newRow("only the longer name") << R"(#EXT-X-CONTENT-STEERING:SERVER-URI="s.json")"
                                          << "URI"
                                          << "";
    QTest::newRow("list outside the grammar") << R"(#EXT-X-MEDIA:TYPE=AUDIO, URI="a.m3u8")"
                                              << "URI"
                                              << "";
}

void TestMasterPlaylist::attribute()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(hlsAttribute(line, name), value);
}

// Works on one line at a time. An empty expected text means that the line is refused; a line that
// needs no change has to come back exactly as it was.
void TestMasterPlaylist::absolutizeMedia_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a/b.m3u8",DEFAULT=YES)"
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="http://127.0.10.1:8080/hls/a/b.m3u8",DEFAULT=YES)";
    QTest::newRow("absolute on the device kept")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="https://127.0.10.1/a.m3u8")"
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="https://127.0.10.1/a.m3u8")";
    QTest::newRow("another host refused")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="https://cdn.example/a.m3u8")"
            << "";
    QTest::newRow("no URI") << R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="x")"
                            << R"(#EXT-X-MEDIA:TYPE=AUDIO,NAME="x")";
    // By the usual URL rules an empty reference resolves to the base itself, which would turn this
    // into a link to the master. It is left empty instead.
    QTest::newRow("empty URI") << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="")"
                               << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="")";
    // Both attributes are rewritten in one pass. The match is on the end of the name, wider than
    // in hlsAttribute(), which takes the exact name only.
    QTest::newRow("a longer name ending in -URI is a URI too")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,X-ALT-URI="b.m3u8",URI="a.m3u8")"
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,X-ALT-URI="http://127.0.10.1:8080/hls/b.m3u8",URI="http://127.0.10.1:8080/hls/a.m3u8")";
    // One attribute pointing off the device refuses the line, even under a name no standard tag
    // uses.
    QTest::newRow("a name ending in URI without a dash is a URI too")
            << R"(#EXT-X-KEY:METHOD=AES-128,XURI="//elsewhere.example/k")"
            << "";
    // URIS does not end in URI, so "b" stays as it is while the real URI beside it is resolved.
    QTest::newRow("a name containing URI is not")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URIS="b",URI="a.m3u8")"
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URIS="b",URI="http://127.0.10.1:8080/hls/a.m3u8")";
    // Parentheses, brackets, the plus sign and "$1" have to be copied literally, neither taken as
    // a pattern nor as a reference to a captured group.
    QTest::newRow("value with regex characters")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a(1)+[x].m3u8?q=$1")"
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="http://127.0.10.1:8080/hls/a(1)+[x].m3u8?q=$1")";
    QTest::newRow("lower-case name refused") << R"(#EXT-X-MEDIA:TYPE=AUDIO,uri="file:///etc/passwd")"
                                             << "";
    QTest::newRow("text after a closing quote refused")
            << R"(#EXT-X-MEDIA:NAME="x"URI="file:///etc/passwd")"
            << "";
    // Refused although it names no URI: without a colon there is no list to check. The row "no
    // URI" has a valid list and is kept.
    QTest::newRow("no attribute list") << "#EXT-X-MEDIA"
                                       << "";
    // A URI far longer than any pattern engine takes whole.
    const QString longName = QString(32768, 'a') + "(" + ".m3u8";
    // The name is 32768 letters plus "(.m3u8", 32774 characters in all, and has to come through
    // complete.
    QTest::newRow("32K-character URI")
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI=")" + longName + "\""
            << R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="http://127.0.10.1:8080/hls/)" + longName + "\"";
}

void TestMasterPlaylist::absolutizeMedia()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(absolutizeMediaUri(line, kBase), expected);
}

// The first call builds the recording and starts the process. Later calls reuse both and only
// reset the device and clear its faults, so that a fault set by one row cannot reach the next.
bool TestMasterPlaylist::startSim()
{
    if (m_sim)
        return m_sim->reset(kHost) && m_sim->clearFaults(kHost);
    m_dir = std::make_unique<QTemporaryDir>();
    const QString drive = m_dir->filePath("drive");
    // Two audio tracks are what makes fetch() expect two media lines. An empty return means that
    // the recording could not be made.
    if (fixtures::makeRecording(drive + "/Show-1", {"--length", "2", "--audio-tracks", "2"}).isEmpty())
        return false;
    m_sim = std::make_unique<SimProcess>();
    // The first play id has to match the /play/7/ path in masterUrl() and in the redirect test.
    const QJsonObject device{{"address", kHost}, {"drive", drive}, {"first_play_id", 7}};
    // The reason is logged here because the caller's QVERIFY would report no more than a false
    // result.
    if (!m_sim->start(QJsonObject{{"devices", QJsonArray{device}}})) {
        qWarning() << m_sim->errorString();
        return false;
    }
    return true;
}

// Asks the running simulator for its port, so startSim() must have succeeded before this is
// called.
QUrl TestMasterPlaylist::masterUrl() const
{
    return QUrl(QStringLiteral("http://%1:%2/play/7/master.m3u8").arg(kHost).arg(m_sim->httpPort()));
}

// Each row names the faults to set on the device, none for an empty object, and the error
// expected. "*" accepts any error text as long as there is one.
void TestMasterPlaylist::fetch_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("error"); // empty: fetched
    QTest::newRow("device form") << QJsonObject() << "";
    QTest::newRow("CR LF device form") << QJsonObject{{"master_crlf", true}} << "";
    // An error, but not a refusal: the segments are on the device, so the player may still read
    // such a body itself. The rows below with file or foreign URIs are refused.
    QTest::newRow("media playlist instead")
            << QJsonObject{{"master_is_media", true}} << "response was not an HLS master playlist";
    QTest::newRow("server error") << QJsonObject{{"http_error", QJsonObject{{"master", 404}}}} << "*";
    QTest::newRow("no response") << QJsonObject{{"offline", true}} << "*";
    const QString tooLarge = "master playlist larger than 1048576 bytes";
    // 2 << 20 is 2097152 bytes, twice the cap of 1048576.
    QTest::newRow("body over the cap") << QJsonObject{{"master_pad_bytes", 2 << 20}} << tooLarge;
    // 64 MiB with no length announced: nothing in the headers gives the size away, so the cap has
    // to hold on the bytes as they arrive.
    QTest::newRow("body streamed without a length past the cap")
            << QJsonObject{{"master_pad_bytes", 64 << 20}, {"master_no_length", true}} << tooLarge;
    // The padding is 1048576 - 4096 = 1044480 bytes, which leaves 4096 for the playlist itself.
    // This guards against a cap that cuts in too early.
    QTest::newRow("body just under the cap")
            << QJsonObject{{"master_pad_bytes", (1 << 20) - 4096}, {"master_no_length", true}} << "";
    QTest::newRow("media playlist naming a local file")
            << QJsonObject{{"master_body",
                            "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                            "file:///etc/passwd\n#EXT-X-ENDLIST\n"}}
            << "it names a file or server other than the device";
    QTest::newRow("media playlist with a key off the device")
            << QJsonObject{{"master_body",
                            "#EXTM3U\n#EXT-X-TARGETDURATION:2\n"
                            "#EXT-X-KEY:METHOD=AES-128,URI=\"//elsewhere.example/k\"\n"
                            "#EXTINF:2.0,\nseg0.ts\n#EXT-X-ENDLIST\n"}}
            << "it names a file or server other than the device";
    // The rewrite leaves only "#EXTM3U" here; the fetch has to report that as an error and not
    // hand on an empty master.
    QTest::newRow("every variant off the device")
            << QJsonObject{{"master_body",
                            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n"
                            "http://elsewhere.example/v.m3u8\n"}}
            << "master playlist names no stream on the device";
}

void TestMasterPlaylist::fetch()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, error);
    QVERIFY(startSim());
    if (!faults.isEmpty())
        QVERIFY(m_sim->setFaults(kHost, faults));
    const QUrl url = masterUrl();
    // Blocking, and made on a worker thread as the stream start does.
    const HlsMasterResult result = QtConcurrent::run(fetchHlsMaster, url, 5000).result();
    // On failure the text has to be empty, so that a caller ignoring the flag has nothing to play.
    if (!error.isEmpty()) {
        QVERIFY(!result.ok);
        QVERIFY(result.text.isEmpty());
        if (error != "*")
            QCOMPARE(result.error, error);
        else
            QVERIFY(!result.error.isEmpty());
        // A master naming nothing on the device, or too large, must not reach the player at all.
        QCOMPARE(result.refused,
                 error.startsWith("master playlist names no stream")
                         || error.startsWith("master playlist larger")
                         || error.startsWith("it names"));
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    // The directory of masterUrl(), against which the simulator's relative URIs are expected to be
    // resolved.
    const QString base = QStringLiteral("http://%1:%2/play/7/").arg(kHost).arg(m_sim->httpPort());
    const QStringList out = result.text.split('\n');
    QVERIFY(!result.text.contains('\r'));
    // Every variant points at the device; the audio-only variant is gone.
    QStringList variants;
    // Relies on the rewrite placing each URI directly below its tag. The prefix does not match the
    // I-frame tag, whose URI is an attribute and is checked separately below.
    for (int i = 0; i < out.size(); ++i) {
        if (out[i].startsWith("#EXT-X-STREAM-INF")) {
            QVERIFY(i + 1 < out.size());
            variants.append(out[i + 1]);
        }
    }
    // Two variants share one video playlist and both stay: a repeat among variants is allowed,
    // only a repeat of an audio rendition is dropped.
    QCOMPARE(variants, QStringList({base + "video.m3u8", base + "video.m3u8"}));
    QCOMPARE(out.filter("#EXT-X-MEDIA:").size(), 2);
    for (const QString &media : out.filter("#EXT-X-MEDIA:"))
        QVERIFY2(hlsAttribute(media, "URI").startsWith(base + "audio"), qPrintable(media));
    // value(0) gives an empty string when the filter finds nothing, so a missing I-frame line
    // fails the comparison and does not index past the end.
    QCOMPARE(hlsAttribute(out.filter("#EXT-X-I-FRAME-STREAM-INF").value(0), "URI"),
             base + "video.m3u8");
}

void TestMasterPlaylist::fetchTimesOut()
{
    QVERIFY(startSim());
    // The stall of 3000 ms is ten times the 300 ms limit given below, so the timeout comes first
    // even on a slow machine.
    QVERIFY(m_sim->setFaults(kHost, {{"http_stall_ms", QJsonObject{{"master", 3000}}}}));
    const HlsMasterResult result = QtConcurrent::run(fetchHlsMaster, masterUrl(), 300).result();
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QString("master playlist fetch timed out after 300ms"));
    QVERIFY(result.text.isEmpty());
}

void TestMasterPlaylist::fetchFollowsRedirect()
{
    // Relative URIs belong to the URL that answered, not to the one asked.
    QVERIFY(startSim());
    // The target is a path on the same device, one directory deeper, so a URI resolved against the
    // URL asked for would lack /moved/ and fail the comparisons.
    QVERIFY(m_sim->setFaults(kHost, {{"master_redirect", "/play/7/moved/master.m3u8"}}));
    const HlsMasterResult result = QtConcurrent::run(fetchHlsMaster, masterUrl(), 5000).result();
    QVERIFY2(result.ok, qPrintable(result.error));
    const QString moved =
            QStringLiteral("http://%1:%2/play/7/moved/").arg(kHost).arg(m_sim->httpPort());
    const QStringList out = result.text.split('\n');
    // In a string list, indexOf() with an expression matches whole entries, hence the trailing
    // ".*". It gives -1 when there is none, which the next line checks before indexing.
    const qsizetype variant = out.indexOf(QRegularExpression("^#EXT-X-STREAM-INF.*"));
    QVERIFY(variant >= 0 && variant + 1 < out.size());
    QCOMPARE(out[variant + 1], moved + "video.m3u8");
    for (const QString &media : out.filter("#EXT-X-MEDIA:"))
        QVERIFY2(hlsAttribute(media, "URI").startsWith(moved + "audio"), qPrintable(media));
}

void TestMasterPlaylist::rewriteAfterRedirect()
{
    // Needs no simulator: the base passed below plays the URL that answered, and kHost stays the
    // device that was asked. The same body is kept or emptied depending on the base alone.
    const QByteArray body = lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1", "v.m3u8"});
    // Redirected within the device: resolved there.
    QCOMPARE(rewriteHlsMaster(body, QUrl("http://127.0.10.1:81/b/m.m3u8"), kHost),
             QString("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://127.0.10.1:81/b/v.m3u8"));
    // Redirected to another host: its URIs are not the device's.
    QCOMPARE(rewriteHlsMaster(body, QUrl("http://elsewhere.example/m.m3u8"), kHost),
             QString("#EXTM3U"));
}

// Runs with a core application and no GUI, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestMasterPlaylist)
#include "tst_masterplaylist.moc"
