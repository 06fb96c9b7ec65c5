/*
 * Passes argument lists and one fixed usage description to helpOrVersionText() and checks the
 * optional text that comes back. A data table pairs each list with the kind of answer expected,
 * and answers() turns that kind into a check: no text, the exact version line, or a text that
 * opens like a usage line. A separate test searches the help text for the pieces the description
 * supplied. The tests share no state, so each can run alone.
 */
#include "commandline.h"

#include <QtTest>

// Which command lines "--help" and "--version" answer, and what they print.
class TstCommandLine : public QObject
{
    Q_OBJECT

    static CommandLineUsage usage()
    {
        CommandLineUsage u;
        u.name = QStringLiteral("Prog");
        u.version = QStringLiteral("2.3.4");
        u.description = QStringLiteral("Does things.");
        // Only the second option has a value name, "ip"; the help test relies on it when it looks
        // for "--host <ip>".
        u.options << QCommandLineOption(QStringLiteral("selftest"), QStringLiteral("Test itself."))
                  << QCommandLineOption(QStringLiteral("host"), QStringLiteral("Where to go."),
                                        QStringLiteral("ip"));
        u.positionals << CommandLineUsage::Positional{
                QStringLiteral("ip"), QStringLiteral("Same as --host."), QStringLiteral("[ip]")};
        return u;
    }

private slots:
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments"); // the program name first
        QTest::addColumn<QString>("answer"); // "help", "version" or "" (the program starts)

        QTest::newRow("nothing") << QStringList{"prog"} << QString();
        QTest::newRow("--help") << QStringList{"prog", "--help"} << "help";
        QTest::newRow("-h") << QStringList{"prog", "-h"} << "help";
        QTest::newRow("-?") << QStringList{"prog", "-?"} << "help";
        QTest::newRow("--version") << QStringList{"prog", "--version"} << "version";
        QTest::newRow("-v") << QStringList{"prog", "-v"} << "version";
        // "--version" stands first here, so answering the first match would fail this row.
        QTest::newRow("help wins over version")
                << QStringList{"prog", "--version", "--help"} << "help";
        QTest::newRow("among the program's switches")
                << QStringList{"prog", "--selftest", "--version"} << "version";
        QTest::newRow("after an unknown switch")
                << QStringList{"prog", "--bogus", "--help"} << "help";
        QTest::newRow("after a switch's value")
                << QStringList{"prog", "--host", "10.0.0.2", "-h"} << "help";
        // The program's own switches keep their meaning: nothing here answers for them.
        QTest::newRow("--selftest") << QStringList{"prog", "--selftest"} << QString();
        QTest::newRow("--console") << QStringList{"prog", "--console"} << QString();
        QTest::newRow("--host") << QStringList{"prog", "--host", "10.0.0.2"} << QString();
        QTest::newRow("positional address") << QStringList{"prog", "10.0.0.2"} << QString();
        // Only the exact words count, as with the program's own switches.
        QTest::newRow("upper case") << QStringList{"prog", "--HELP"} << QString();
        QTest::newRow("with a value") << QStringList{"prog", "--version=1"} << QString();
        QTest::newRow("--help-all") << QStringList{"prog", "--help-all"} << QString();
        // The list's only entry fills the program name's place, so it must not be read as a
        // switch.
        QTest::newRow("the program's own name") << QStringList{"--help"} << QString();
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        const std::optional<QString> text = helpOrVersionText(arguments, usage());
        if (answer.isEmpty()) {
            QVERIFY2(!text, qPrintable(text.value_or(QString())));
        } else if (answer == QLatin1String("version")) {
            // A missing text becomes an empty string, so this fails with a readable comparison
            // instead of dereferencing an empty optional.
            QCOMPARE(text.value_or(QString()), QStringLiteral("Prog 2.3.4\n"));
        } else {
            // QVERIFY leaves the function when it fails, so the dereferences below are reached
            // only with a text present.
            QVERIFY(text);
            QVERIFY2(text->startsWith(QLatin1String("Usage: ")), qPrintable(*text));
        }
    }

    void helpNamesEverySwitch()
    {
        // Without an answer the text is empty and the first part searched for fails the test.
        const QString text = helpOrVersionText({"prog", "--help"}, usage()).value_or(QString());
        for (const char *part : {"Does things.", "--selftest", "Test itself.", "--host <ip>",
                                 "[ip]", "-h, --help", "-v, --version"})
            QVERIFY2(text.contains(QLatin1String(part)), part);
        // Only switches the program answers.
        QVERIFY2(!text.contains(QLatin1String("--help-all")), qPrintable(text));
    }
};

// Starts a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
