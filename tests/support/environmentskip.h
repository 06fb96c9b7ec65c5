#pragma once

// A test that cannot run because this machine lacks something (a font, a private network
// namespace, a D-Bus daemon) says so with SKIP_FOR_ENVIRONMENT. ctest reports such a test as
// skipped, never as passed (its SKIP_REGULAR_EXPRESSION matches the marker below); unless
// OMBREL_ALLOW_SKIPS=1 is set the check fails instead (with a text the marker does not match), so
// CI cannot pass on a machine that silently left tests out. Skips that are part of a test's own logic keep using QSKIP.

#include <QtTest/QTest>

#define OMBREL_ENVIRONMENT_SKIP_MARKER "missing from this machine: "

#define SKIP_FOR_ENVIRONMENT(reason) \
    do { \
        const QByteArray ombrelWhat = QByteArray(reason); \
        if (qEnvironmentVariableIntValue("OMBREL_ALLOW_SKIPS") != 1) \
            QFAIL(("this test needs " + ombrelWhat + " (set OMBREL_ALLOW_SKIPS=1 to skip it instead)") \
                          .constData()); \
        QSKIP((OMBREL_ENVIRONMENT_SKIP_MARKER + ombrelWhat).constData()); \
    } while (false)
