#pragma once

#include <functional>

class QObject;
class QProcess;

// How the program ends together with the system around it: a request to end from the session or
// the console, and the child processes it starts.
namespace Platform {

// Calls onRequest on the thread of `context` (the GUI thread) when the system asks the program to
// end: SIGTERM (logout, kill), SIGINT (Ctrl+C in the console) or SIGHUP (the console closed).
// The signal handler only writes the signal's number to a pipe; a notifier in the event loop
// reads it, so onRequest may do anything the program's own Quit does. Later requests are read
// and ignored. Set up once per process; false when it could not be (or was already) set up.
// On Windows there is no such request and nothing is set up (false).
bool onTerminationRequest(QObject *context, std::function<void(int signalNumber)> onRequest);

// Makes the system stop the program that `process` starts (SIGTERM) as soon as this program
// dies, however it dies, SIGKILL included (Linux). Call it before QProcess::start, on the thread
// that lives as long as the program (the GUI thread): the kernel ties the child to the thread
// that started it. Elsewhere nothing changes.
void endWithProgram(QProcess &process);

} // namespace Platform
