#pragma once

// Collects every warning (and worse) that the process logs, for scene tests that must fail on
// any QML warning. install() once, before the engine exists; take() returns and clears them.
// Threads: messages may arrive from any thread; both functions lock.

#include <QStringList>

namespace QmlWarnings {

void install();
QStringList take();

} // namespace QmlWarnings
