/*
 * Builds recording data for tests in two ways: by hand, from transport-stream packets, packed
 * offsets and SQLite rows, and by running a Python tool that writes a real recording. tsSegment
 * joins packets made by tsPacket, rangesBlob packs offsets into a byte array such as a row's range
 * takes, and makeRecording hands its command to run and parses the printed JSON. The functions
 * share no state. The writers mark the running test as failed when a step fails, while readFile
 * and makeRecording answer with an empty result.
 */
#include "mediafixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <QtEndian>
#include <QtTest>

namespace fixtures {

QByteArray tsPacket(qint64 pcr, qint64 pts)
{
    QByteArray p(188, char(0xff));
    p[0] = 0x47;
    p[1] = char(pts >= 0 ? 0x40 : 0x00);
    p[2] = 0x11;
    int payload = 4;
    if (pcr >= 0) {
        p[3] = 0x30; // adaptation field and payload
        // Seven bytes follow this length byte, one of flags and six of PCR, so the payload starts
        // at 4 + 1 + 7 = 12.
        p[4] = 7;
        p[5] = 0x10; // PCR flag
        // The 33-bit PCR base goes out high bits first; its lowest bit shares byte 10 with six
        // reserved 1 bits and the top bit of a zero extension.
        p[6] = char(pcr >> 25);
        p[7] = char(pcr >> 17);
        p[8] = char(pcr >> 9);
        p[9] = char(pcr >> 1);
        p[10] = char(((pcr & 1) << 7) | 0x7e);
        p[11] = 0;
        payload = 12;
    } else {
        p[3] = 0x10;
    }
    if (pts >= 0) {
        // A PES start whose last five bytes hold the PTS in groups of 3, 15 and 15 bits, each
        // closed by a 1 bit: 90000 becomes 21 00 05 bf 21.
        const char pes[14] = {0,
                              0,
                              1,
                              char(0xe0),
                              0,
                              0,
                              char(0x80),
                              char(0x80),
                              5,
                              char(0x21 | ((pts >> 29) & 0x0e)),
                              char(pts >> 22),
                              char(((pts >> 14) & 0xfe) | 1),
                              char(pts >> 7),
                              char(((pts << 1) & 0xfe) | 1)};
        p.replace(payload, 14, QByteArray(pes, 14));
    }
    return p;
}

QByteArray tsSegment(qint64 pcr, int packets)
{
    QByteArray s = tsPacket(pcr, -1);
    for (int i = 1; i < packets; ++i)
        s += tsPacket(-1, -1);
    return s;
}

QByteArray rangesBlob(const QList<qint64> &offsets)
{
    QByteArray blob(offsets.size() * 8, 0);
    for (int i = 0; i < offsets.size(); ++i)
        qToLittleEndian<qint64>(offsets[i], blob.data() + i * 8);
    return blob;
}

void writeFlowDatabase(const QString &folder, const QList<FlowRow> &rows)
{
    // The name is unique per call, and the inner scope destroys db and q before removeDatabase,
    // because Qt warns about a connection that is still in use.
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(folder + QStringLiteral("/tn_metadata.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE flow (ID INTEGER PRIMARY KEY, Type TEXT, "
                                      "Track INTEGER, Playlist TEXT, Init BLOB, Range BLOB)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE state (ID INTEGER PRIMARY KEY, Json BLOB)")));
        for (const FlowRow &r : rows) {
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO flow (Type, Track, Playlist, Init, Range) "
                                             "VALUES (?, ?, ?, ?, ?)")));
            q.addBindValue(r.type);
            q.addBindValue(r.track);
            q.addBindValue(r.playlist);
            q.addBindValue(r.init);
            q.addBindValue(r.range);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray run(const QString &program, const QStringList &args, bool *ok, int timeoutMs)
{
    QProcess p;
    // Error text stays off standard output, which makeRecording parses as JSON.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    // False on a timeout or when the program cannot start; a process still running is killed when
    // p is destroyed.
    const bool done = p.waitForFinished(timeoutMs);
    const bool success = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!success)
        qWarning().noquote() << program << args.join(' ') << "failed:" << p.readAllStandardError();
    if (ok)
        *ok = success;
    return p.readAllStandardOutput();
}

QJsonObject makeRecording(const QString &folder, const QStringList &options)
{
    const QString python = qEnvironmentVariable("PYTHON3", QStringLiteral("python3"));
    const QString tool = qEnvironmentVariable("OMBREL_SOURCE_DIR")
            + QStringLiteral("/tools/make_recording.py");
    bool ok = false;
    const QByteArray out = run(python, QStringList{tool, folder} + options, &ok);
    return ok ? QJsonDocument::fromJson(out).object() : QJsonObject();
}

} // namespace fixtures
