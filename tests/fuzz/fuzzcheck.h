#pragma once

// What every fuzz target shares: a failed invariant prints what broke and aborts, which libFuzzer
// reports as a crash with the input that caused it (and the corpus replay as a failed test).

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort(); \
        } \
    } while (0)

// For the targets that need an application object: Qt's SQL driver plugin, sockets and timers.
inline void fuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

// The oracles' reading of a recording's metadata schema, from a row of SQLite's own schema
// table: an object named info, state or flow counts as an ordinary table only when its type is
// exactly 'table' with a root page; anything else by such a name, its indexes and triggers aside
// (a view, a virtual table, a type in odd case), makes the readers refuse the file.
inline bool schemaRowIsOrdinaryTable(const QByteArray &type, qint64 rootpage)
{
    return type == "table" && rootpage != 0;
}

inline bool schemaRowRefusesMetadata(const QByteArray &type, qint64 rootpage)
{
    const QByteArray kind = type.toLower();
    return !schemaRowIsOrdinaryTable(type, rootpage) && kind != "index" && kind != "trigger";
}

// Reads the input front to back: fixed-size numbers first, the rest as bytes.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(reinterpret_cast<const char *>(data))
        , m_size(qsizetype(size))
    { }

    template <typename T>
    T take()
    {
        T value{};
        const qsizetype n = qMin<qsizetype>(qsizetype(sizeof(T)), m_size - m_pos);
        std::memcpy(&value, m_data + m_pos, size_t(n));
        m_pos += n;
        return value;
    }
    // Up to n bytes.
    QByteArray bytes(qsizetype n)
    {
        n = qBound<qsizetype>(0, n, m_size - m_pos);
        const QByteArray out(m_data + m_pos, n);
        m_pos += n;
        return out;
    }
    QByteArray rest() { return bytes(m_size - m_pos); }
    qsizetype remaining() const { return m_size - m_pos; }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// The most heap the process held at once during a call, beyond what it held when the call began.
// Only an AddressSanitizer build can tell (available() is false elsewhere); the sanitizer pass
// replays every corpus with it.
#if defined(__SANITIZE_ADDRESS__)
#define OMBREL_FUZZ_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBREL_FUZZ_HEAP 1
#endif
#endif

#ifdef OMBREL_FUZZ_HEAP
#include <sanitizer/allocator_interface.h>
#endif

#include <atomic>

namespace fuzzheap {

inline std::atomic<qint64> live{0};
inline std::atomic<qint64> peak{0};
inline std::atomic<bool> installed{false};
inline qint64 baseline = 0;

#ifdef OMBREL_FUZZ_HEAP
inline void onMalloc(const volatile void *, size_t size)
{
    const qint64 now = live.fetch_add(qint64(size)) + qint64(size);
    qint64 seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
}

inline void onFree(const volatile void *ptr)
{
    if (ptr)
        live.fetch_sub(qint64(__sanitizer_get_allocated_size(const_cast<const void *>(ptr))));
}
#endif

inline bool available()
{
#ifdef OMBREL_FUZZ_HEAP
    if (!installed.exchange(true))
        __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return true;
#else
    return false;
#endif
}

// Measures from here on.
inline void reset()
{
    available();
    baseline = live.load();
    peak.store(baseline);
}

// Bytes above the baseline at the highest point since reset().
inline qint64 growth()
{
    return qMax<qint64>(0, peak.load() - baseline);
}

} // namespace fuzzheap
