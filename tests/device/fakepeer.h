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

// Accepts one connection and hands it to the script.
class FakeTcpPeer
{
public:
    using Script = std::function<void(QTcpSocket &)>;

    FakeTcpPeer(const QHostAddress &address, quint16 port, Script script)
    {
        std::promise<bool> listening;
        std::future<bool> ready = listening.get_future();
        m_thread = std::thread([address, port, script, &listening] {
            QTcpServer server;
            const bool ok = server.listen(address, port);
            listening.set_value(ok);
            if (!ok || !server.waitForNewConnection(10000))
                return;
            QTcpSocket *socket = server.nextPendingConnection();
            script(*socket);
            socket->close();
            delete socket;
        });
        m_listening = ready.get();
    }
    ~FakeTcpPeer() { m_thread.join(); }

    bool listening() const { return m_listening; }

private:
    std::thread m_thread;
    bool m_listening = false;
};

// Receives one datagram and hands it to the script with the socket it arrived on.
class FakeUdpPeer
{
public:
    using Script = std::function<void(QUdpSocket &, const QNetworkDatagram &)>;

    FakeUdpPeer(const QHostAddress &address, quint16 port, Script script)
    {
        std::promise<bool> bound;
        std::future<bool> ready = bound.get_future();
        m_thread = std::thread([address, port, script, &bound] {
            QUdpSocket socket;
            const bool ok = socket.bind(address, port);
            bound.set_value(ok);
            if (!ok || !socket.waitForReadyRead(10000))
                return;
            script(socket, socket.receiveDatagram());
        });
        m_bound = ready.get();
    }
    ~FakeUdpPeer() { m_thread.join(); }

    bool bound() const { return m_bound; }

private:
    std::thread m_thread;
    bool m_bound = false;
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
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(3000)) {
    }
}
