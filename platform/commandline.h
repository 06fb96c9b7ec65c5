#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a program says about its command line in its usage text: its name and version, one line
// of description, its own switches and its positional arguments.
struct CommandLineUsage
{
    QString name;
    QString version;
    QString description;
    QList<QCommandLineOption> options;
    struct Positional
    {
        QString name;
        QString description;
        QString syntax;
    };
    QList<Positional> positionals;
};

// The text that "--help" (also "-h", "-?") or "--version" (also "-v") asks for, nothing when the
// command line asks for neither. Only those exact words count; any other argument is left to the
// program, which decides what it means, so a switch of its own keeps working as before. Help wins
// over the version when both are given. Needs a QCoreApplication (the usage text names the
// program as it was started).
std::optional<QString> helpOrVersionText(const QStringList &arguments, const CommandLineUsage &usage);

// Answers "--help" and "--version" before the program starts its window, so they work without a
// display: writes the text to standard output and returns the exit code 0, or returns nothing
// when the command line asks for neither and the program should start. A short-lived
// QCoreApplication is made only when one of the words is present.
std::optional<int> answerHelpOrVersion(int argc, char **argv, const CommandLineUsage &usage);
