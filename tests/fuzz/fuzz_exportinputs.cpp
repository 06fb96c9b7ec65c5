// What an export reads from outside: the folder's playlists and the byte ranges they name
// (checkExportPlaylists), the finished MP4's movie box (readMp4Tracks), ffmpeg's progress output
// (readProgressLines) and its standard error (ffmpegReasonLine).
// Input: a selector byte, then per reader:
//   0  a media file size (u16, in 64-byte units), then NUL-separated texts: master.m3u8 and the
//      media playlists video.m3u8, audio1.m3u8, ... beside the media files video1 and audio1;
//   1  the MP4 file's bytes;
//   2  a duration byte, then pieces of progress output, each led by its length byte;
//   3  the standard error text.
// The oracles read the same input with readers of this file's own: an accepted folder's byte
// ranges lie inside its media files, and every file its playlists name, by a URI line or by an
// attribute of a tag, is one of the folder's.
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "exportcommand.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>

#include <cmath>

namespace {

FuzzFolder *folder = nullptr;

// A device that counts what is read through it.
class CountingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 readBytes = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = QBuffer::readData(data, maxSize);
        if (n > 0)
            readBytes += n;
        return n;
    }
};

// The values of the attributes whose names end in URI, read the way ffmpeg reads an attribute
// list: blanks and commas between attributes, a name up to '=', a value in quotes (a backslash
// escapes the next character) or up to a blank or a comma.
QStringList uriValues(const QString &tagLine)
{
    QStringList out;
    const qsizetype colon = tagLine.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return out;
    const QString list = tagLine.mid(colon + 1);
    qsizetype i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list.at(i).isSpace() || list.at(i) == QLatin1Char(',')))
            ++i;
        const qsizetype eq = list.indexOf(QLatin1Char('='), i);
        if (i >= list.size() || eq < 0)
            break;
        const QString name = list.mid(i, eq - i).trimmed().toUpper();
        i = eq + 1;
        QString value;
        if (i < list.size() && list.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < list.size() && list.at(i) != QLatin1Char('"')) {
                if (list.at(i) == QLatin1Char('\\') && i + 1 < list.size())
                    ++i;
                value += list.at(i++);
            }
            ++i;
        } else {
            while (i < list.size() && !list.at(i).isSpace() && list.at(i) != QLatin1Char(','))
                value += list.at(i++);
        }
        if (name.endsWith(QLatin1String("URI")))
            out << value;
    }
    return out;
}

void playlists(FuzzInput &in)
{
    const qint64 mediaSize = qint64(in.take<quint16>()) * 64;
    const QList<QByteArray> texts = in.rest().split('\0');
    folder->clear();
    const QStringList names{QStringLiteral("master.m3u8"), QStringLiteral("video.m3u8"),
                            QStringLiteral("audio1.m3u8"), QStringLiteral("audio2.m3u8")};
    for (qsizetype i = 0; i < texts.size() && i < names.size(); ++i) {
        QFile out(folder->file(names.at(i)));
        FUZZ_CHECK(out.open(QIODevice::WriteOnly) && out.write(texts.at(i)) == texts.at(i).size());
    }
    for (const QString &media : {QStringLiteral("video1"), QStringLiteral("audio1")}) {
        QFile out(folder->file(media));
        FUZZ_CHECK(out.open(QIODevice::WriteOnly) && out.resize(mediaSize));
    }
    const QStringList before = folder->entries();

    const ExportPlaylists result = checkExportPlaylists(folder->path());
    FUZZ_CHECK(std::isfinite(result.seconds) && result.seconds >= 0);
    FUZZ_CHECK(folder->entries() == before);
    if (!result.problem.isEmpty())
        return;

    // Accepted: nothing ffmpeg opens through the master or a media playlist it reads is outside
    // the folder. Lines end at CR or LF, as ffmpeg ends them.
    static const QRegularExpression anyLineEnd(QStringLiteral("\r\n|\r|\n"));
    const auto opened = [&](const QByteArray &text, QStringList *playlistsNamed) {
        for (const QString &raw : QString::fromUtf8(text).split(anyLineEnd)) {
            const QString line = raw.trimmed();
            if (line.isEmpty())
                continue;
            if (!line.startsWith(QLatin1Char('#'))) {
                FUZZ_CHECK(before.contains(line));
                if (playlistsNamed)
                    *playlistsNamed << line;
                continue;
            }
            const bool rendition = line.startsWith(QLatin1String("#EXT-X-MEDIA:"))
                    || line.startsWith(QLatin1String("#EXT-X-I-FRAME-STREAM-INF:"));
            for (const QString &uri : uriValues(line)) {
                FUZZ_CHECK(uri.isEmpty() || before.contains(uri));
                if (playlistsNamed && rendition)
                    *playlistsNamed << uri;
            }
        }
    };
    QStringList named;
    opened(texts.at(0), &named);
    for (qsizetype i = 1; i < texts.size() && i < names.size(); ++i) {
        if (named.contains(names.at(i)))
            opened(texts.at(i), nullptr);
    }

    // Accepted: every explicit byte range of every media playlist lies inside its media file,
    // read here with a pattern of this target's own.
    static const QRegularExpression range(QStringLiteral("^#EXT-X-BYTERANGE:(\\d+)@(\\d+)\\s*$"));
    for (qsizetype i = 1; i < texts.size() && i < names.size(); ++i) {
        // Named by the master: as a line of its own, or in a quoted URI.
        const QString master = QString::fromUtf8(texts.at(0));
        // (a rendition only when its attribute list is a well-formed one: ffmpeg reads no other)
        const QString pair = QStringLiteral("[A-Z0-9-]+=(?:\"[^\"]*\"|[^\",]*)");
        const QRegularExpression rendition(
                QStringLiteral("^#EXT-X-MEDIA:(?:%1,)*URI=\"%2\"(?:,%1)*$")
                        .arg(pair, QRegularExpression::escape(names.at(i))));
        bool named = false;
        for (const QString &raw : master.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            named = named || line == names.at(i) || rendition.match(line).hasMatch();
        }
        if (!named)
            continue;
        // A range belongs to the segment whose URI line follows it.
        qint64 length = -1;
        qint64 offset = -1;
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        for (const QString &line : QString::fromUtf8(texts.at(i)).split(lineEnd)) {
            const QRegularExpressionMatch m = range.match(line);
            if (m.hasMatch()) {
                bool lengthOk = false;
                bool offsetOk = false;
                length = m.captured(1).toLongLong(&lengthOk);
                offset = m.captured(2).toLongLong(&offsetOk);
                if (!lengthOk || !offsetOk)
                    length = offset = -1;
            } else if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('#'))) {
                if (length >= 0)
                    FUZZ_CHECK(offset <= mediaSize && length <= mediaSize - offset);
                length = offset = -1;
            }
        }
    }
}

void mp4Tracks(FuzzInput &in)
{
    const QByteArray bytes = in.rest();
    CountingBuffer buffer;
    buffer.setData(bytes);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QList<Mp4Track> tracks = readMp4Tracks(buffer);
    // Box headers and the movie box only, once: never much more than the file.
    FUZZ_CHECK(buffer.readBytes <= 2 * bytes.size() + 1024);
    FUZZ_CHECK(tracks.size() <= bytes.count("trak"));
    for (const Mp4Track &t : tracks) {
        FUZZ_CHECK(t.handler.size() <= 4);
        FUZZ_CHECK(std::isfinite(t.seconds) && t.seconds >= 0);
    }
    const int shortTrack = shortMp4Track(tracks, double(in.remaining()));
    FUZZ_CHECK(shortTrack >= -1 && shortTrack < tracks.size());
}

void progressLines(FuzzInput &in)
{
    const int duration = in.take<quint8>();
    QString buffer;
    QString fed;
    int progress = -1;
    while (in.remaining() > 0) {
        const QByteArray piece = in.bytes(in.take<quint8>());
        fed += QString::fromLatin1(piece);
        const int before = progress;
        progress = readProgressLines(buffer, piece, duration, progress);
        FUZZ_CHECK(progress == before || (progress >= 0 && progress <= 1000));
        if (duration == 0)
            FUZZ_CHECK(progress == before);
        // What stays buffered is the unfinished line, nothing more.
        FUZZ_CHECK(!buffer.contains(QLatin1Char('\n')));
        FUZZ_CHECK(buffer.size() <= fed.size());
    }
}

void reasonLine(FuzzInput &in)
{
    const QString text = QString::fromUtf8(in.rest());
    const QString reason = ffmpegReasonLine(text);
    FUZZ_CHECK(!reason.contains(QLatin1Char('\n')));
    FUZZ_CHECK(reason == reason.trimmed());
    bool anyText = false;
    bool isLine = reason.isEmpty();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        anyText = anyText || !line.trimmed().isEmpty();
        isLine = isLine || line.trimmed() == reason;
    }
    FUZZ_CHECK(isLine);
    FUZZ_CHECK(reason.isEmpty() == !anyText);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    folder = new FuzzFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    switch (in.take<quint8>() % 4) {
    case 0:
        playlists(in);
        break;
    case 1:
        mp4Tracks(in);
        break;
    case 2:
        progressLines(in);
        break;
    default:
        reasonLine(in);
        break;
    }
    return 0;
}
