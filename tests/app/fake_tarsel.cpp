// Stands in for the remote-control program in tests. It appends "start <pid> <arguments...>" to the
// file named by FAKE_TARSEL_LOG, then waits. SIGTERM is logged as "term <pid>" and ends it, or with
// FAKE_TARSEL_IGNORE_TERM=1 is logged as "ignored <pid>" and ignored, so only a kill ends it. It
// also writes a line to stdout and one to stderr, then logs "output <pid>". SIGRTMIN is logged as
// "ping <pid>": the kernel delivers a pending SIGTERM before it, so a test that sees the ping knows
// that any SIGTERM sent before it has been logged. It ends by itself after FAKE_TARSEL_LIFETIME_MS
// (default 30000) so nothing outlives a test run.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

static int logFd = -1;
static bool ignoreTerm = false;
static volatile sig_atomic_t terminated = 0;
static char termLine[64];
static char ignoredLine[64];
static char pingLine[64];

static void onTerm(int)
{
    const char *line = ignoreTerm ? ignoredLine : termLine;
    if (logFd >= 0)
        (void)!write(logFd, line, strlen(line));
    if (!ignoreTerm)
        terminated = 1;
}

static void onPing(int)
{
    if (logFd >= 0)
        (void)!write(logFd, pingLine, strlen(pingLine));
}

int main(int argc, char **argv)
{
    const char *logPath = getenv("FAKE_TARSEL_LOG");
    const char *ignore = getenv("FAKE_TARSEL_IGNORE_TERM");
    const char *lifetime = getenv("FAKE_TARSEL_LIFETIME_MS");
    ignoreTerm = ignore && strcmp(ignore, "1") == 0;
    long lifetimeMs = lifetime ? atol(lifetime) : 30000;
    if (logPath)
        logFd = open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    snprintf(termLine, sizeof termLine, "term %d\n", int(getpid()));
    snprintf(ignoredLine, sizeof ignoredLine, "ignored %d\n", int(getpid()));
    snprintf(pingLine, sizeof pingLine, "ping %d\n", int(getpid()));

    struct sigaction sa = {};
    sa.sa_handler = onTerm;
    sigaction(SIGTERM, &sa, nullptr);
    struct sigaction ping = {};
    ping.sa_handler = onPing;
    sigaction(SIGRTMIN, &ping, nullptr);

    std::string line = "start " + std::to_string(getpid());
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + argv[i];
    line += "\n";
    if (logFd >= 0)
        (void)!write(logFd, line.data(), line.size());
    printf("fake Tarsel %s", line.c_str());
    fprintf(stderr, "fake Tarsel diagnostics\n");
    fflush(stdout);
    const std::string wrote = "output " + std::to_string(getpid()) + "\n";
    if (logFd >= 0)
        (void)!write(logFd, wrote.data(), wrote.size());

    for (long waited = 0; !terminated && waited < lifetimeMs; waited += 20) {
        timespec step{0, 20 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    return 0;
}
