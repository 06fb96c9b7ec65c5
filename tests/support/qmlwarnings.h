#pragma once

// Collects every warning (and worse) that the process logs, for scene tests that must fail on
// any QML warning. take() returns and clears them.
//
// install() puts the collector on top of the message handlers, passing every message on to the
// handler it found. Call it where the messages to be caught start: a Qt Quick Test program
// installs its own test logger's handler after applicationAvailable(), and that one passes
// nothing on, so such programs call install() from qmlEngineAvailable() (take() installs too).
// Calling it again is harmless.
// Threads: messages may arrive from any thread; both functions lock.

#include <QStringList>

namespace QmlWarnings {

void install();
QStringList take();

} // namespace QmlWarnings
