/*
 * Reads icon names and code points out of each program's Glyphs.qml as plain text and asks the
 * font file whether it supports them. The data function supplies the pairs of files and the test
 * function runs once for each. The QML is never executed, so only declarations written the way the
 * pattern expects are checked.
 */
#include "environmentskip.h"
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>
#include <QtTest>

// Every icon the scenes name must be in the icon font they ship, or the user sees an empty box
// where the icon belongs.
class TstGlyphs : public QObject
{
    Q_OBJECT

private slots:
    void everyGlyphIsInTheFont_data()
    {
        QTest::addColumn<QString>("glyphs");
        QTest::addColumn<QString>("font");
        const QString source = qEnvironmentVariable("OMBREL_SOURCE_DIR");
        QTest::newRow("Ombrel") << source + "/qml/components/Glyphs.qml"
                                << source + "/qml/fonts/MaterialSymbolsRounded-Regular.ttf";
        QTest::newRow("Tarsel") << source + "/remote/qml/Glyphs.qml"
                                << source + "/qml/fonts/MaterialSymbolsRounded-Regular.ttf";
    }

    void everyGlyphIsInTheFont()
    {
        QFETCH(QString, glyphs);
        QFETCH(QString, font);
        if (!QFile::exists(font))
            SKIP_FOR_ENVIRONMENT("the icon font (scripts/setup fetches it)");
        QRawFont raw(font, 24);
        QVERIFY(raw.isValid());

        QFile file(glyphs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        static const QRegularExpression property(
                QStringLiteral(R"re(property string (\w+): "\\u([0-9a-fA-F]{4})")re"));
        QStringList missing;
        int seen = 0;
        for (auto it = property.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ++seen;
            const uint codePoint = m.captured(2).toUInt(nullptr, 16);
            if (!raw.supportsCharacter(codePoint))
                missing << QStringLiteral("%1 (U+%2)").arg(m.captured(1), m.captured(2).toUpper());
        }
        // Without this check, a pattern that matched nothing would leave the missing list empty
        // and the test would pass.
        QVERIFY2(seen > 0, "no glyph properties found");
        QVERIFY2(missing.isEmpty(), qPrintable("not in the font: " + missing.join(", ")));
    }
};

QTEST_MAIN(TstGlyphs)
#include "tst_glyphs.moc"
