/*
 * Decides which device the program starts on and passes the choice on. chooseStartDevice changes
 * nothing itself: it returns the address, whether to store it, and the warnings to log;
 * applyStartDevice then updates the settings and the key sender. The parser and the help text
 * share hostOption and addressArgument, so both describe the same arguments.
 */
#include "startdevice.h"

#include "deviceaddress.h"
#include "keysender.h"
#include "ombrel_version.h"
#include "tarselsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace tarsel {

QCommandLineOption hostOption()
{
    return QCommandLineOption(
            QStringLiteral("host"),
            QCoreApplication::translate("main", "IP address of the box to start on."),
            QStringLiteral("ip"));
}

namespace {

CommandLineUsage::Positional addressArgument()
{
    return {QStringLiteral("ip"), QCoreApplication::translate("main", "Same as --host."),
            QStringLiteral("[ip]")};
}

} // namespace

CommandLineUsage tarselUsage()
{
    CommandLineUsage usage;
    usage.name = QStringLiteral("Tarsel");
    usage.version = QStringLiteral(TARSEL_VERSION);
    usage.description = QCoreApplication::translate(
            "main", "The remote control of an Orvane network TV tuner.");
    usage.options << hostOption();
    usage.positionals << addressArgument();
    return usage;
}

StartDevice chooseStartDevice(const QStringList &arguments, const QString &storedIp)
{
    StartDevice result;
    // A stored address that does not read as exactly one host starts on none: the picker opens.
    const QString stored = canonicalDeviceAddress(storedIp);
    // Blank stored text means that nothing was stored and gives no warning.
    if (stored.isEmpty() && !storedIp.trimmed().isEmpty())
        result.warnings
                << QStringLiteral("Ignoring stored device \"%1\": not an IP address").arg(storedIp);
    result.host = stored;

    QCommandLineParser parser;
    const QCommandLineOption hostSwitch = hostOption();
    parser.addOption(hostSwitch);
    const CommandLineUsage::Positional address = addressArgument();
    parser.addPositionalArgument(address.name, address.description, address.syntax);
    // parse() returns false on an error instead of ending the program, so the start goes on with
    // what could be read.
    if (!parser.parse(arguments))
        result.warnings << parser.errorText();

    QString argument = parser.value(hostSwitch);
    // An empty switch value, as in "--host=", also falls back to the positional address.
    if (argument.isEmpty() && !parser.positionalArguments().isEmpty())
        argument = parser.positionalArguments().constFirst();
    if (argument.isEmpty())
        return result;

    const QString host = canonicalDeviceAddress(argument);
    if (host.isEmpty()) {
        result.warnings << QStringLiteral("Ignoring device argument \"%1\": not an IP address")
                                   .arg(argument);
        return result;
    }
    result.host = host;
    // Both sides are canonical, so the stored address typed in another spelling is not new and
    // keeps its stored name.
    result.storeHost = host != stored;
    return result;
}

void applyStartDevice(const StartDevice &device, Settings &settings, KeySender &sender)
{
    if (device.storeHost) {
        settings.setLastDeviceIp(device.host);
        settings.setLastDeviceName(QString());
    }
    // The host goes first, since setHost clears the sender's name when the host changes.
    sender.setHost(device.host);
    sender.setDeviceName(settings.lastDeviceName());
}

} // namespace tarsel
