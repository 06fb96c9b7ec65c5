#pragma once

// Scriptable stand-ins for a device's TNP server, each on its own thread so that the blocking
// transports can talk to them from the test thread.

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <functional>
#include <future>
#include <thread>

// Runs `serve` on a thread of its own. `serve` opens its socket, reports through `ready` whether
// that worked (the constructor waits for it), then serves; the destructor waits for it to end.
class PeerThread
{
public:
    using Serve = std::function<void(const std::function<void(bool)> &ready)>;

    explicit PeerThread(const Serve &serve)
    {
        std::promise<bool> opened;
        std::future<bool> ready = opened.get_future();
        m_thread = std::thread(
                [serve, &opened] { serve([&opened](bool ok) { opened.set_value(ok); }); });
        m_ready = ready.get();
    }
    ~PeerThread() { m_thread.join(); }

    bool ready() const { return m_ready; }

private:
    std::thread m_thread;
    bool m_ready = false;
};

// Accepts one connection and hands it to the script.
class FakeTcpPeer : public PeerThread
{
public:
    using Script = std::function<void(QTcpSocket &)>;

    FakeTcpPeer(const QHostAddress &address, quint16 port, const Script &script)
        : PeerThread([address, port, script](const std::function<void(bool)> &ready) {
            QTcpServer server;
            const bool ok = server.listen(address, port);
            ready(ok);
            if (!ok || !server.waitForNewConnection(10000))
                return;
            QTcpSocket *socket = server.nextPendingConnection();
            script(*socket);
            socket->close();
            delete socket;
        })
    { }
};

// Receives one datagram and hands it to the script with the socket it arrived on.
class FakeUdpPeer : public PeerThread
{
public:
    using Script = std::function<void(QUdpSocket &, const QNetworkDatagram &)>;

    FakeUdpPeer(const QHostAddress &address, quint16 port, const Script &script)
        : PeerThread([address, port, script](const std::function<void(bool)> &ready) {
            QUdpSocket socket;
            const bool ok = socket.bind(address, port);
            ready(ok);
            if (ok && socket.waitForReadyRead(10000))
                script(socket, socket.receiveDatagram());
        })
    { }
};

// Reads a whole request: the header and the `p4` payload bytes it announces.
inline QByteArray readTnpRequest(QTcpSocket &socket, int timeoutMs = 3000)
{
    QByteArray in;
    qsizetype want = 64;
    while (in.size() < want && (socket.bytesAvailable() || socket.waitForReadyRead(timeoutMs))) {
        in += socket.readAll();
        if (in.size() >= 64 && want == 64) {
            const auto *p4 = reinterpret_cast<const uchar *>(in.constData() + 44);
            want = 64 + ((p4[0] << 24) | (p4[1] << 16) | (p4[2] << 8) | p4[3]);
        }
    }
    return in;
}

inline void sendAndWait(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(3000)) { }
}
