/*
 * Checks on two levels that HTTP requests leave with the pipelining attribute set to false. The
 * first drives a NoPipeliningNam directly and reads back the request held by its reply. The second
 * loads a QML scene whose engine gets its managers from WatchingFactory, which notes the URL and
 * attribute of each finished reply. Both fetch from TinyHttpServer, which must be listening before
 * a URL is built, so initTestCase starts it. The server runs in the test's own thread and answers
 * only while the event loop turns, which the QTRY macros see to.
 */
#include "nopipeliningnam.h"

#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// A small HTTP server on a loopback address of this test's own: answers every GET with a tiny PNG
// and records the paths it was asked for.
class TinyHttpServer : public QObject
{
public:
    TinyHttpServer()
    {
        // The picture is encoded once here; each answer then sends the same bytes, whatever path
        // was asked for.
        QBuffer png(&m_png);
        png.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&png, "PNG");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained until it gives null.
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }

    // Port 0 lets the system pick a free port, so runs side by side do not collide.
    bool listen() { return m_server.listen(QHostAddress(QStringLiteral("127.0.6.1")), 0); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.6.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QStringList paths;

private:
    void answer(QTcpSocket *s)
    {
        // A request may arrive in several pieces, so the bytes are gathered per socket until the
        // blank line that ends the headers. This reference into the hash must not be used once the
        // entry is removed below.
        QByteArray &in = m_pending[s];
        in += s->readAll();
        if (!in.contains("\r\n\r\n"))
            return;
        // The second word of the request line is the path: "GET /a.png HTTP/1.1" yields "/a.png".
        paths << QString::fromLatin1(in.split(' ').value(1));
        m_pending.remove(s);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
        // The socket closes only after the bytes still waiting have been written, so the picture
        // is not cut short.
        s->disconnectFromHost();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QByteArray m_png;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// The production factory, with a look at every reply of the managers it hands to the engine.
class WatchingFactory : public NoPipeliningNamFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        QNetworkAccessManager *nam = NoPipeliningNamFactory::create(parent);
        // The engine may ask for managers from more than one thread, so the counter and the list
        // share one mutex.
        QMutexLocker lock(&mutex);
        if (dynamic_cast<NoPipeliningNam *>(nam))
            ++created;
        // The image loader uses its manager on a thread of its own.
        QObject::connect(
                nam, &QNetworkAccessManager::finished, nam,
                [this](QNetworkReply *reply) {
                    // Runs directly in the thread that emits finished, while the reply is still
                    // there to be read; only the URL and attribute are kept, not the pointer.
                    QMutexLocker lock(&mutex);
                    seen.append({reply->url(),
                                 reply->request().attribute(
                                         QNetworkRequest::HttpPipeliningAllowedAttribute)});
                },
                Qt::DirectConnection);
        return nam;
    }

    QMutex mutex;
    int created = 0;
    QList<QPair<QUrl, QVariant>> seen;
};

// The engine's network access never pipelines HTTP requests, whatever the caller asked for, and
// passes every other request on unchanged apart from that attribute.
class TstNoPipelining : public QObject
{
    Q_OBJECT

    TinyHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void requestsGoOutWithoutPipelining_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QVariant>("asked");
        QTest::newRow("http asking for pipelining") << m_server.url("/a.png") << QVariant(true);
        // An invalid QVariant means the attribute is not set on the request at all.
        QTest::newRow("http, attribute unset") << m_server.url("/b.png") << QVariant();
        QTest::newRow("http asking for none") << m_server.url("/c.png") << QVariant(false);
        // Success is not asked for: the test waits for the reply to finish and then looks at its
        // request.
        QTest::newRow("resource") << QUrl(QStringLiteral("qrc:/nothing.png")) << QVariant(true);
        QTest::newRow("local file")
                << QUrl::fromLocalFile(QCoreApplication::applicationFilePath()) << QVariant(true);
    }

    void requestsGoOutWithoutPipelining()
    {
        QFETCH(QUrl, url);
        QFETCH(QVariant, asked);
        NoPipeliningNam nam;
        QNetworkRequest request(url);
        if (asked.isValid())
            request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, asked);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("X-Ombrel", "kept");
        // The caller owns the reply. Declared after the manager, it is deleted first.
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QTRY_VERIFY(reply->isFinished());

        const QNetworkRequest sent = reply->request();
        // An attribute that was never set reads as an invalid QVariant, which differs from false,
        // so the manager has to set it explicitly.
        QCOMPARE(sent.attribute(QNetworkRequest::HttpPipeliningAllowedAttribute), QVariant(false));
        QCOMPARE(sent.url(), url);
        QCOMPARE(sent.rawHeader("X-Ombrel"), QByteArray("kept"));
        QCOMPARE(sent.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
                 int(QNetworkRequest::AlwaysNetwork));
        // The caller's own request object is left as it was.
        QCOMPARE(request.attribute(QNetworkRequest::HttpPipeliningAllowedAttribute), asked);
    }

    // What the scene loads over HTTP, images and XMLHttpRequest alike, goes through the factory's
    // managers and therefore without pipelining.
    void engineRequests()
    {
        // Declared before the engine, which does not own its factory, so that it outlives the
        // engine. It has to be installed before the component makes its first request.
        WatchingFactory factory;
        QQmlEngine engine;
        engine.setNetworkAccessManagerFactory(&factory);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral(R"(
            import QtQuick
            Item {
                property bool xhrDone: false
                Image { id: poster; source: "%1" }
                property int imageStatus: poster.status
                Component.onCompleted: {
                    var x = new XMLHttpRequest();
                    x.onreadystatechange = function() { if (x.readyState === XMLHttpRequest.DONE) xhrDone = true; };
                    x.open("GET", "%2");
                    x.send();
                }
            })")
                                  .arg(m_server.url("/poster.png").toString(),
                                       m_server.url("/list.json").toString())
                                  .toUtf8(),
                          QUrl(QStringLiteral("qrc:/test.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // DONE is also reached by a failed request, so the server's paths and the factory's list
        // are checked afterwards.
        QTRY_VERIFY(root->property("xhrDone").toBool());
        QTRY_COMPARE(root->property("imageStatus").toInt(), 1 /* Image.Ready */);
        QTRY_COMPARE(m_server.paths.count("/poster.png") + m_server.paths.count("/list.json"), 2);

        QMutexLocker lock(&factory.mutex);
        QVERIFY(factory.created >= 1);
        QStringList loaded;
        for (const auto &s : factory.seen) {
            QCOMPARE(s.second, QVariant(false));
            loaded << s.first.path();
        }
        // The sum above would also be 2 if one path came twice; here each must be present.
        QVERIFY2(loaded.contains("/poster.png") && loaded.contains("/list.json"),
                 qPrintable(loaded.join(',')));
    }
};

QTEST_MAIN(TstNoPipelining)
#include "tst_nopipelining.moc"
