// The answers a discovery sweep takes (tnpDiscover and the answer filter inside it), against
// local "devices" of this target's that answer the sweep's DISCOVER with the input's datagrams,
// each from an address of 127.0.0.2 to 127.0.0.9. The sweep binds UDP port 31064 on every
// address, so the target runs in a network namespace of its own (own_netns.sh).
// Input: up to 16 datagrams, each a sender byte (its address), a length byte and the bytes.
//
// Oracle, from the datagram layout read here ("TNov", byte 5 the type, then 16-byte fields for
// the device id and the ip text): every answer kept is one of the datagrams sent, an answer or
// untyped one, from the address it names (or naming none); one answer per device id.
#include "fuzzcheck.h"

#include "discovery.h"

#include <QHostAddress>

#include <atomic>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Datagram
{
    int sender = 0; // 127.0.0.(2 + sender)
    QByteArray bytes;
};

QString senderAddress(int sender)
{
    return QStringLiteral("127.0.0.%1").arg(2 + sender);
}

int udpSocket(const QString &address, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    FUZZ_CHECK(fd >= 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
    FUZZ_CHECK(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
    return fd;
}

// Devices on 127.0.0.9:31064 (the sweep's target) that answer the one DISCOVER carrying the
// expected name, once, from the datagrams' own addresses to wherever the DISCOVER came from.
class Devices
{
public:
    Devices()
    {
        m_listen = udpSocket(QStringLiteral("127.0.0.9"), 31064);
        for (int i = 0; i < 8; ++i)
            m_senders[i] = udpSocket(senderAddress(i), 0);
        m_thread = std::thread([this] { serve(); });
    }

    void expect(const QByteArray &name, const QList<Datagram> &answers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name;
        m_answers = answers;
    }

private:
    void serve()
    {
        char buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(m_listen, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &length);
            if (n < 56)
                continue;
            QList<Datagram> answers;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The name field (bytes 40 to 55) tells which sweep asked.
                if (m_name.isEmpty() || QByteArray(buffer + 40, 16) != m_name.leftJustified(16, '\0'))
                    continue;
                answers = m_answers;
                m_name.clear();
            }
            for (const Datagram &d : std::as_const(answers))
                ::sendto(m_senders[d.sender], d.bytes.constData(), size_t(d.bytes.size()), 0,
                         reinterpret_cast<sockaddr *>(&from), length);
        }
    }

    int m_listen = -1;
    int m_senders[8] = {};
    std::mutex m_mutex;
    QByteArray m_name;
    QList<Datagram> m_answers;
    std::thread m_thread;
};

Devices *devices = nullptr;
quint64 sweeps = 0;

QByteArray fieldText(const QByteArray &field)
{
    const qsizetype nul = field.indexOf('\0');
    return nul < 0 ? field : field.left(nul);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    devices = new Devices;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    QList<Datagram> sent;
    while (in.remaining() > 0 && sent.size() < 16) {
        Datagram d;
        d.sender = in.take<quint8>() % 8;
        d.bytes = in.bytes(in.take<quint8>());
        sent << d;
    }
    const QByteArray name = "fuzz-" + QByteArray::number(++sweeps);
    devices->expect(name, sent);
    const QList<imgr::ImgrMsg> answers = tnpDiscover(QByteArray(16, 'F'), name, 100, nullptr,
                                                     QHostAddress(QStringLiteral("127.0.0.9")),
                                                     DiscoverOptions::remoteControl());
    devices->expect(QByteArray(), {});

    FUZZ_CHECK(answers.size() <= kMaxSweepDevices && answers.size() <= sent.size());
    QSet<QByteArray> ids;
    for (const imgr::ImgrMsg &answer : answers) {
        const QByteArray id = fieldText(answer.deviceId);
        FUZZ_CHECK(!ids.contains(id));
        ids.insert(id);
        const QHostAddress ip(QString::fromLatin1(fieldText(answer.ip)));
        bool fromSent = false;
        for (const Datagram &d : std::as_const(sent)) {
            if (d.bytes.size() < 92 || !d.bytes.startsWith("TNov"))
                continue;
            const quint8 type = quint8(d.bytes.at(5));
            if ((type != 0 && type != 2) || fieldText(d.bytes.mid(8, 16)) != id)
                continue;
            // Kept at the address it came from, never at another one it names.
            if (ip.isEqual(QHostAddress(senderAddress(d.sender)), QHostAddress::TolerantConversion))
                fromSent = true;
        }
        FUZZ_CHECK(fromSent);
    }
    return 0;
}
