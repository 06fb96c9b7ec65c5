// One request to a device over TCP (tnpRequest) or UDP (tnpUdpRequest), against a local peer of
// this target's that answers every request with the input's bytes (the suite runs it inside a
// private network namespace). Input: a flags byte (bit 0 UDP; bits 1-2 the reply payload limit),
// then the bytes the peer sends.
//
// Oracle: the reply's header and plain payload read from the sent bytes by this target's own
// reading of the wire layout ("TNrp", four flag bytes, a 16-byte device id, then big-endian seq,
// api and p0..p8), not by the codec under test.
#include "fuzzcheck.h"

#include "tnptransport.h"

#include <QtEndian>

#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A peer on 127.0.0.1 that answers each connection (TCP) or datagram (UDP) with `reply`.
class Peer
{
public:
    explicit Peer(bool udp)
        : m_udp(udp)
    {
        m_fd = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
        FUZZ_CHECK(m_fd >= 0);
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        socklen_t length = sizeof address;
        FUZZ_CHECK(::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        m_port = ntohs(address.sin_port);
        if (!udp)
            FUZZ_CHECK(::listen(m_fd, 8) == 0);
        m_thread = std::thread([this] { serve(); });
    }

    quint16 port() const { return m_port; }
    void setReply(const QByteArray &reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = reply;
    }

private:
    QByteArray reply()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reply;
    }

    void serve()
    {
        char buffer[65536];
        for (;;) {
            if (m_udp) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr *>(&from), &length);
                if (n < 0)
                    continue;
                const QByteArray out = reply();
                ::sendto(m_fd, out.constData(), size_t(out.size()), 0,
                         reinterpret_cast<sockaddr *>(&from), length);
                continue;
            }
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            const QByteArray out = reply();
            qsizetype sent = 0;
            while (sent < out.size()) {
                const ssize_t n = ::send(client, out.constData() + sent, size_t(out.size() - sent),
                                         MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            ::shutdown(client, SHUT_WR);
            // Drain the request until the client closes, a little while at most.
            pollfd p{client, POLLIN, 0};
            while (::poll(&p, 1, 200) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) { }
            ::close(client);
        }
    }

    bool m_udp;
    int m_fd = -1;
    quint16 m_port = 0;
    std::mutex m_mutex;
    QByteArray m_reply;
    std::thread m_thread;
};

Peer *tcp = nullptr;
Peer *udp = nullptr;

quint32 be32At(const QByteArray &bytes, int at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    tcp = new Peer(false);
    udp = new Peer(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const quint8 flags = in.take<quint8>();
    const QByteArray sent = in.rest();
    const quint32 limits[] = {0, 16, 4096, kTnpMaxReplyPayload};
    const quint32 limit = limits[(flags >> 1) & 3];
    const TnpHeader request = makeTnpHeader(0x0120, QByteArray(16, 'A'));

    TnpReply reply;
    if (flags & 1) {
        udp->setReply(sent);
        reply = tnpUdpRequest(QStringLiteral("127.0.0.1"), udp->port(), request, 300);
    } else {
        tcp->setReply(sent);
        reply = tnpRequest(QStringLiteral("127.0.0.1"), tcp->port(), request, QByteArray(), 300,
                           limit);
    }
    if (!reply.error.isEmpty()) {
        FUZZ_CHECK(reply.payload.isEmpty());
        return 0;
    }

    // A reply was read: it began with a whole header, whose fields are the bytes sent.
    FUZZ_CHECK(sent.size() >= 64 && sent.startsWith("TNrp"));
    FUZZ_CHECK(reply.header.deviceId == sent.mid(8, 16));
    FUZZ_CHECK(reply.header.seq == qFromBigEndian<quint16>(sent.constData() + 24));
    FUZZ_CHECK(reply.header.api == qFromBigEndian<quint16>(sent.constData() + 26));
    FUZZ_CHECK(reply.header.p0 == be32At(sent, 28));
    FUZZ_CHECK(reply.header.p4 == be32At(sent, 44));
    if (flags & 1) {
        FUZZ_CHECK(reply.payload.isEmpty());
        return 0;
    }
    // Never more than the caller's bound; a plain payload is the bytes after the header, up to
    // the NUL that ends it.
    FUZZ_CHECK(quint32(reply.payload.size()) <= limit);
    const bool compressed = quint8(sent.at(7)) & 0x02;
    if (!compressed)
        FUZZ_CHECK(sent.mid(64, reply.header.p4).startsWith(reply.payload));
    return 0;
}
