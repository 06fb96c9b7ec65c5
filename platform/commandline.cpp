/*
 * Answers help and version requests before the program proper starts. answerHelpOrVersion scans
 * the raw arguments first and creates a QCoreApplication only on a match; helpOrVersionText then
 * scans the application's own argument list and produces the text. Both scans go through asksFor
 * with the same word lists, so they agree on what counts as a request.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

const QStringList &helpWords()
{
    static const QStringList words{QStringLiteral("-h"), QStringLiteral("--help"),
                                   QStringLiteral("-?")};
    return words;
}

const QStringList &versionWords()
{
    static const QStringList words{QStringLiteral("-v"), QStringLiteral("--version")};
    return words;
}

// Compares whole arguments, so "--help=x" or "-hv" does not match. The scan starts at 1 because
// entry 0 is the program's own name, and an empty list gives false.
bool asksFor(const QStringList &arguments, const QStringList &words)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (words.contains(arguments.at(i)))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> helpOrVersionText(const QStringList &arguments, const CommandLineUsage &usage)
{
    const bool help = asksFor(arguments, helpWords());
    if (!help && !asksFor(arguments, versionWords()))
        return std::nullopt;
    // A version word is certain here; name "demo" and version "1.2" give "demo 1.2" and a newline.
    if (!help)
        return usage.name + QLatin1Char(' ') + usage.version + QLatin1Char('\n');

    QCommandLineParser parser;
    parser.setApplicationDescription(usage.description);
    // Made by hand rather than with addHelpOption, which also lists "--help-all".
    parser.addOption(
            QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                               QCoreApplication::translate("main", "Show this help and exit.")));
    parser.addOption(
            QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                               QCoreApplication::translate("main", "Show the version and exit.")));
    parser.addOptions(usage.options);
    for (const CommandLineUsage::Positional &positional : usage.positionals)
        parser.addPositionalArgument(positional.name, positional.description, positional.syntax);
    // The parser only lays out the text; what the arguments mean is the program's own business.
    return parser.helpText();
}

std::optional<int> answerHelpOrVersion(int argc, char **argv, const CommandLineUsage &usage)
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    if (!asksFor(words, helpWords()) && !asksFor(words, versionWords()))
        return std::nullopt;

    // The usage text names the program through the application object; no window system needed.
    int count = argc;
    // QCoreApplication keeps a reference to count, so count must outlive app.
    QCoreApplication app(count, argv);
    const std::optional<QString> text = helpOrVersionText(QCoreApplication::arguments(), usage);
    const QByteArray bytes = text.value_or(QString()).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Buffered text may fail to reach its target only at the flush, for example on a full disk;
    // the exit code is then 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
