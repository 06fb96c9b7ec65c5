#pragma once

// A mount namespace of the test program's own, in which a test may mount a small disk, bind a
// folder read-only or stand a fake program in for a real one without anyone else seeing it.
// Entered first thing in main(): the kernel refuses it once a second thread runs. False where it
// is not allowed (no privileges, not Linux); the tests that need it then skip.

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

inline bool enterPrivateMounts()
{
#ifdef Q_OS_LINUX
    return unshare(CLONE_NEWNS) == 0
            && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
#else
    return false;
#endif
}
