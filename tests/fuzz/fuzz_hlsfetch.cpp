// The fetch of the device's master playlist over HTTP, against a local server of this target's
// that answers with the input: the whole response as it stands (status line, headers and body),
// or the input as the body of a plain 200 answer; optionally after a redirect to another path on
// the same host. Redirects the input names itself are taken out, so that nothing is fetched from
// anywhere but this server. The suite runs it inside a private network namespace.
// Input: a flags byte (bit 0 raw response, bit 1 redirect first), then the response or body.
//
// Oracle: the playlist handed out is read back with a lenient reader written apart from the
// client (hlsoracle.h); every URI in it names the server's host over http(s).
#include "fuzzcheck.h"

#include "hlsoracle.h"
#include "masterplaylist.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

class Server : public QTcpServer
{
public:
    QByteArray response;
    bool redirectFirst = false;
    int answered = 0;

    Server()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray &request = requests[socket];
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    requests.remove(socket);
                    if (redirectFirst && answered == 0) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: /moved/master.m3u8\r\n"
                                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    } else {
                        socket->write(response);
                    }
                    ++answered;
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QHash<QTcpSocket *, QByteArray> requests;
};

Server *server = nullptr;

// The response with every header that could send the fetch elsewhere taken out.
QByteArray withoutLocation(const QByteArray &raw)
{
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QByteArray head = end < 0 ? raw : raw.left(end);
    QList<QByteArray> kept;
    for (const QByteArray &line : head.split('\n')) {
        if (!line.trimmed().toLower().startsWith("location"))
            kept << line;
    }
    return kept.join('\n') + (end < 0 ? QByteArray() : raw.mid(end));
}

bool onHost(const QString &uri, const QString &host)
{
    const QUrl url(uri, QUrl::StrictMode);
    return url.isValid() && !url.isRelative()
            && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && url.host() == host;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    server = new Server;
    FUZZ_CHECK(server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const quint8 flags = in.take<quint8>();
    const QByteArray rest = in.rest();
    server->redirectFirst = flags & 2;
    server->answered = 0;
    if (flags & 1) {
        server->response = withoutLocation(rest);
    } else {
        server->response = "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                           "Content-Length: "
                + QByteArray::number(rest.size()) + "\r\nConnection: close\r\n\r\n" + rest;
    }

    const QString host = QStringLiteral("127.0.0.1");
    const QUrl url(
            QStringLiteral("http://%1:%2/play/7/master.m3u8").arg(host).arg(server->serverPort()));
    const HlsMasterResult result = fetchHlsMaster(url, 2000);

    FUZZ_CHECK(result.ok == result.error.isEmpty());
    FUZZ_CHECK(result.ok != result.text.isEmpty() || (!result.ok && result.text.isEmpty()));
    if (result.refused)
        FUZZ_CHECK(!result.ok);
    if (!result.ok)
        return 0;

    // Handed to the player: a playlist of at least one variant whose every URI line, and every
    // quoted URI of a tag, names the server's host.
    bool variant = false;
    for (const QString &line : result.text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:")))
            variant = true;
        if (line.startsWith(QLatin1Char('#'))) {
            if (!line.startsWith(QLatin1String("#EXT"), Qt::CaseInsensitive))
                continue;
            for (const auto &a : hlsoracle::lenientAttributes(line)) {
                if (a.first.endsWith(QLatin1String("URI"), Qt::CaseInsensitive) && !a.second.isEmpty())
                    FUZZ_CHECK(onHost(a.second, host));
            }
        } else if (!line.trimmed().isEmpty()) {
            FUZZ_CHECK(onHost(line, host));
        }
    }
    FUZZ_CHECK(variant);
    return 0;
}
