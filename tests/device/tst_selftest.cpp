#include "selftest.h"
#include "selftest_p.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

const char *const kChecks[] = {
        "tnp_ping",
        "tnp_dvr_list_play",
        "tnp_dvr_start",
        "tnp_dvr_delete",
        "tnp_file_download_header",
        "tnp_unpack_ok",
        "tnp_roundtrip",
        "tnp_roundtrip_tail",
        "ping_sign_verify",
        "ping_expected_hash",
        "inflate_roundtrip",
        "imgr_discover",
        "imgr_response",
        "imgr_unpack",
};

// A codec that writes and reads the sequence number little-endian.
QByteArray encodeSeqLittleEndian(const TnpHeader &h)
{
    QByteArray b = encodeHeader(h);
    std::swap(b[24], b[25]);
    return b;
}

bool decodeSeqLittleEndian(const QByteArray &bytes, TnpHeader &out)
{
    QByteArray b = bytes;
    // Only a full header is sure to have bytes 24 and 25; other sizes go on unchanged for
    // decodeHeader to judge.
    if (b.size() == 64)
        std::swap(b[24], b[25]);
    return decodeHeader(b, out);
}

bool decodeNever(const QByteArray &, TnpHeader &)
{
    return false;
}

QString runWith(const SelfTestCodec &codec, int &failures)
{
    QString text;
    QTextStream out(&text);
    failures = runSelfTest(codec, out);
    return text;
}

} // namespace

class TestSelfTest : public QObject
{
    Q_OBJECT

private slots:
    void passesOnStandardOutput()
    {
        // Capture what runSelfTest writes to the process's standard output.
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // Text still buffered from earlier would otherwise land in the capture file.
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        QVERIFY(saved >= 0);
        QVERIFY(dup2(capture.handle(), STDOUT_FILENO) >= 0);
        const int failures = runSelfTest();
        // Push the report out while the descriptor still points at the file; the real output must
        // be back before a failing QCOMPARE prints.
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);

        capture.seek(0);
        const QString text = QString::fromUtf8(capture.readAll());
        QString want = QStringLiteral("TNP/TNov protocol self-test\n");
        for (const char *name : kChecks)
            want += QStringLiteral("  OK   ") + QLatin1String(name) + '\n';
        want += QStringLiteral("\nALL PASS\n");
        QCOMPARE(text, want);
        QCOMPARE(failures, 0);
    }

    void littleEndianSequenceFailsSix()
    {
        SelfTestCodec codec;
        codec.encode = encodeSeqLittleEndian;
        codec.decode = decodeSeqLittleEndian;
        int failures = -1;
        const QStringList lines = runWith(codec, failures).split('\n');
        QCOMPARE(failures, 6);

        const QStringList failed = lines.filter(QRegularExpression("^  FAIL "));
        QCOMPARE(failed.size(), 6);
        for (const char *name : {"tnp_ping", "tnp_dvr_list_play", "tnp_dvr_start", "tnp_dvr_delete",
                                 "tnp_file_download_header"}) {
            const qsizetype at = lines.indexOf(QStringLiteral("  FAIL ") + QLatin1String(name));
            QVERIFY2(at > 0, name);
            QVERIFY(lines.at(at + 1).startsWith("    got:  "));
            QVERIFY(lines.at(at + 2).startsWith("    want: "));
            // got and want differ exactly in the two sequence bytes (hex characters 48 to 51).
            QString got = lines.at(at + 1).mid(10);
            QString want = lines.at(at + 2).mid(10);
            QCOMPARE(got.size(), 128);
            QCOMPARE(want.size(), 128);
            QVERIFY(got != want);
            QCOMPARE(got.remove(48, 4), want.remove(48, 4));
        }
        QVERIFY(failed.last().startsWith("  FAIL ping_expected_hash got="));
        QVERIFY(failed.last().endsWith(" want=8e22d3fc"));
        QCOMPARE(lines.filter(QRegularExpression("^  OK   ")).size(), 8);
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList{"", "6 FAILURE(S)", ""}));
    }

    void failedDecodeFailsTheRoundTripsToo()
    {
        SelfTestCodec codec;
        codec.decode = decodeNever;
        int failures = -1;
        const QString text = runWith(codec, failures);
        QCOMPARE(failures, 3);
        QVERIFY(text.contains(
                "  FAIL tnp_unpack_ok\n  FAIL tnp_roundtrip\n  FAIL tnp_roundtrip_tail\n"));
        QVERIFY(text.endsWith("\n3 FAILURE(S)\n"));
    }
};

QTEST_GUILESS_MAIN(TestSelfTest)
#include "tst_selftest.moc"
