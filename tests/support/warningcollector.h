#pragma once

#include <QStringList>

// Collects every message above info level that the program logs, for tests that fail on any
// warning. install() keeps the handler it replaces and still passes every message on to it.
namespace WarningCollector {

void install();
void uninstall();
// The messages collected since the last call.
QStringList take();

} // namespace WarningCollector
