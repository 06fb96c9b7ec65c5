// Qt Quick tests of the series grid and list, the series page and the poster image. This
// Computer's series come from the real library, filter and series models over a temporary
// recordings folder; a device tab's from the real device filter and series models over a table
// of device rows that the tests fill, since no device runs here. markSeen is recorded.
#include "deviceidentity.h"
#include "libraryfiltermodel.h"
#include "librarymodel.h"
#include "localsource.h"
#include "qmlwarnings.h"
#include "recordingfixture.h"
#include "remoterecordingsfiltermodel.h"
#include "remoterecordingsmodel.h"
#include "scenedoubles.h"
#include "scenefixture.h"
#include "scenetest.h"
#include "seriesmodel.h"
#include "settings.h"
#include "sourcemanager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQuickTest>

namespace {

// A device's recording rows under the role numbers and names of the device recordings model,
// which the device filter and the series models read.
class BoxRows : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit BoxRows(const QHash<int, QByteArray> &roles, QObject *parent = nullptr)
        : QStandardItemModel(parent)
        , m_roles(roles)
    {
        setItemRoleNames(roles);
    }

    int roleOf(const QByteArray &name) const { return m_roles.key(name, -1); }

    void setRows(const QVariantList &rows)
    {
        beginResetModel();
        blockSignals(true);
        clear();
        setItemRoleNames(m_roles);
        for (const QVariant &v : rows) {
            const QVariantMap m = v.toMap();
            auto *item = new QStandardItem;
            // Every role gets a value of the device model's type, so a missing key reads as the
            // device would give it, not as undefined.
            for (auto it = m_roles.cbegin(); it != m_roles.cend(); ++it)
                item->setData(defaultFor(it.value()), it.key());
            for (auto it = m.cbegin(); it != m.cend(); ++it) {
                const int role = roleOf(it.key().toUtf8());
                if (role < 0)
                    continue;
                QVariant value = it.value();
                if (it.key() == QLatin1String("recordedAt") || it.key() == QLatin1String("airDate"))
                    value = QDateTime::fromString(value.toString(), Qt::ISODate);
                item->setData(value, role);
            }
            appendRow(item);
        }
        blockSignals(false);
        endResetModel();
    }

    // Clears isNew of the rows whose play id is listed, as the source manager does for the
    // box the model shows.
    void clearNew(const QVariantList &playIds)
    {
        const int playId = roleOf("playId");
        const int isNew = roleOf("isNew");
        for (int r = 0; r < rowCount(); ++r) {
            QStandardItem *it = item(r);
            if (playIds.contains(it->data(playId)) && it->data(isNew).toBool())
                it->setData(false, isNew);
        }
    }

    Q_INVOKABLE void setValue(const QString &playId, const QString &role, const QVariant &value)
    {
        const int id = roleOf("playId");
        for (int r = 0; r < rowCount(); ++r) {
            if (item(r)->data(id).toString() == playId)
                item(r)->setData(value, roleOf(role.toUtf8()));
        }
    }

private:
    static QVariant defaultFor(const QByteArray &name)
    {
        static const QList<QByteArray> bools = {"isSeries",  "isRecording", "isEncrypted",
                                                "isPartial", "watched",     "isNew",
                                                "onComputer"};
        static const QList<QByteArray> ints = {"atscVersion", "duration", "position", "season",
                                               "episode",     "seriesId", "numBytes"};
        if (bools.contains(name))
            return false;
        if (ints.contains(name))
            return 0;
        if (name == "recordedAt" || name == "airDate")
            return QDateTime();
        return QString();
    }

    QHash<int, QByteArray> m_roles;
};

// A poster server on loopback: answers GET with a small PNG (a large one for paths with "big"
// in them), or refuses with 503 the first
// `failures` requests of each path (a dropped connection would be resent by the network layer
// on its own, which hides how often the poster itself asked). Records when each request arrived.
class PosterServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int failures MEMBER m_failures)
    Q_PROPERTY(QVariantList requests READ requests NOTIFY requestsChanged)

public:
    PosterServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &PosterServer::onConnection);
        m_clock.start();
    }

    Q_INVOKABLE QString start()
    {
        if (!m_server.isListening() && !m_server.listen(QHostAddress(QStringLiteral("127.0.15.2")), 0))
            return QString();
        return QStringLiteral("http://127.0.15.2:%1").arg(m_server.serverPort());
    }

    QVariantList requests() const { return m_requests; }

    Q_INVOKABLE void reset()
    {
        m_requests.clear();
        m_seen.clear();
        m_failures = 0;
        emit requestsChanged();
    }

signals:
    void requestsChanged();

private:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString path = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
        m_requests << QVariant(QVariantMap{{QStringLiteral("path"), path},
                                           {QStringLiteral("at"), double(m_clock.elapsed())}});
        emit requestsChanged();
        if (m_seen[path]++ < m_failures) {
            socket->write(
                    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // A path with "big" in it serves a poster far larger than any tile.
        QImage image = path.contains(QLatin1String("big")) ? QImage(1600, 900, QImage::Format_RGB32)
                                                           : QImage(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(png.size()) + "\r\n\r\n" + png);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, int> m_seen;
    QVariantList m_requests;
    int m_failures = 0;
};

// What the tests set up: a fresh local library folder, the device rows, warnings.
class Fixture : public SceneFixture
{
    Q_OBJECT

public:
    Fixture(LibraryModel *library, BoxRows *box, QString *boxHost,
            RemoteRecordingsFilterModel *boxFilter, LibraryFilterModel *localFilter)
        : m_library(library)
        , m_box(box)
        , m_boxHost(boxHost)
        , m_boxFilter(boxFilter)
        , m_localFilter(localFilter)
    { }

    // recordings: maps with folder, name and optional title, season, episode, seriesId, start
    // (ISO text), duration, position, poster (true writes a poster.png). Replaces the library.
    Q_INVOKABLE QString setLocal(const QVariantList &recordings)
    {
        // In memory when the system has a memory file system: every recording is a database file.
        m_dir.reset(QDir(QStringLiteral("/dev/shm")).exists()
                            ? new QTemporaryDir(QStringLiteral("/dev/shm/ombrel-series-test-XXXXXX"))
                            : new QTemporaryDir);
        const QString root = m_dir->path() + QStringLiteral("/Recordings");
        QDir().mkpath(root);
        for (const QVariant &v : recordings) {
            const QVariantMap m = v.toMap();
            QJsonObject program;
            program.insert(QStringLiteral("name"), m.value(QStringLiteral("name")).toString());
            if (m.contains(QStringLiteral("title")))
                program.insert(QStringLiteral("title"), m.value(QStringLiteral("title")).toString());
            if (m.contains(QStringLiteral("season")))
                program.insert(QStringLiteral("season_num"),
                               m.value(QStringLiteral("season")).toInt());
            if (m.contains(QStringLiteral("episode")))
                program.insert(QStringLiteral("episode_num"),
                               m.value(QStringLiteral("episode")).toInt());
            if (m.contains(QStringLiteral("seriesId")))
                program.insert(QStringLiteral("series_id"),
                               m.value(QStringLiteral("seriesId")).toLongLong());
            if (m.contains(QStringLiteral("start")))
                program.insert(QStringLiteral("start_time"),
                               m.value(QStringLiteral("start")).toString());
            if (m.contains(QStringLiteral("duration")))
                program.insert(QStringLiteral("duration"),
                               m.value(QStringLiteral("duration")).toInt());
            RecordingFixture::Metadata metadata;
            metadata.info = QJsonDocument(QJsonObject{{QStringLiteral("program"), program}})
                                    .toJson(QJsonDocument::Compact);
            if (m.contains(QStringLiteral("position")))
                metadata.state = QJsonDocument(
                                         QJsonObject{{QStringLiteral("position"),
                                                      m.value(QStringLiteral("position")).toInt()}})
                                         .toJson(QJsonDocument::Compact);
            const QString folder = root + QLatin1Char('/')
                    + m.value(QStringLiteral("folder")).toString();
            if (!RecordingFixture::writeMetadata(folder, metadata))
                return QString();
            if (m.value(QStringLiteral("poster")).toBool()) {
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                image.save(folder + QStringLiteral("/poster.png"));
            }
        }
        m_library->setLibraryRoot(QUrl::fromLocalFile(root));
        m_library->refresh();
        return root;
    }

    // rows: maps by the device model's role names; host: the box they belong to.
    Q_INVOKABLE void setBox(const QString &host, const QVariantList &rows)
    {
        *m_boxHost = host;
        m_box->setRows(rows);
    }

    Q_INVOKABLE void setBoxValue(const QString &playId, const QString &role, const QVariant &value)
    {
        m_box->setValue(playId, role, value);
    }

    Q_INVOKABLE void setShowAtsc3(bool show)
    {
        m_boxFilter->setShowAtsc3(show);
        m_localFilter->setShowAtsc3(show);
    }

    // A file holding bytes that no image reader accepts.
    Q_INVOKABLE QUrl brokenImage()
    {
        if (!m_scratch)
            m_scratch.reset(new QTemporaryDir);
        const QString path = m_scratch->path() + QStringLiteral("/broken.png");
        RecordingFixture::writeFile(path, QByteArrayLiteral("not an image"));
        return QUrl::fromLocalFile(path);
    }

    Q_INVOKABLE QUrl goodImage(const QString &name)
    {
        if (!m_scratch)
            m_scratch.reset(new QTemporaryDir);
        const QString path = m_scratch->path() + QLatin1Char('/') + name;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        image.save(path, "PNG");
        return QUrl::fromLocalFile(path);
    }

    Q_INVOKABLE QUrl fileUrl(const QString &path) const { return QUrl::fromLocalFile(path); }

private:
    LibraryModel *m_library;
    BoxRows *m_box;
    QString *m_boxHost;
    RemoteRecordingsFilterModel *m_boxFilter;
    LibraryFilterModel *m_localFilter;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<QTemporaryDir> m_scratch;
};

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareSceneTestApplication();

        m_settings.reset(new Settings);
        m_localSource.reset(new LocalSource);
        m_library.reset(new LibraryModel(m_localSource.data()));
        m_libraryFilter.reset(new LibraryFilterModel);
        m_libraryFilter->setSourceModel(m_library.data());
        m_libraryFilter->setShowAtsc3(false);
        m_localSeries.reset(new SeriesModel);
        m_localSeries->setSource(m_libraryFilter.data());

        // The device model's own role table, taken from a model bound to no box.
        m_identity.reset(new DeviceIdentity(nullptr));
        m_manager.reset(new SourceManager(m_identity.data()));
        const QHash<int, QByteArray> roles = RemoteRecordingsModel(m_manager.data()).roleNames();
        m_boxRows.reset(new BoxRows(roles));
        m_boxFilter.reset(new RemoteRecordingsFilterModel);
        m_boxFilter->setSourceModel(m_boxRows.data());
        m_boxFilter->setShowAtsc3(false);
        m_boxSeries.reset(new SeriesModel);
        m_boxSeries->setSource(m_boxFilter.data());

        // As the source manager does for the box the model shows, markSeen clears isNew there.
        m_seen.reset(new SeenRecorder([this](const QString &host, const QVariantList &playIds) {
            if (host == m_boxHost)
                m_boxRows->clearNew(playIds);
        }));
        m_fixture.reset(new Fixture(m_library.data(), m_boxRows.data(), &m_boxHost,
                                    m_boxFilter.data(), m_libraryFilter.data()));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        // The module's directory file lies at qrc:/qml/Ombrel/qmldir; the test files live on disk.
        engine->addImportPath(QStringLiteral("qrc:/qml"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("settings"), m_settings.data());
        context->setContextProperty(QStringLiteral("libraryModel"), m_library.data());
        context->setContextProperty(QStringLiteral("libraryFilter"), m_libraryFilter.data());
        context->setContextProperty(QStringLiteral("localSeries"), m_localSeries.data());
        context->setContextProperty(QStringLiteral("remoteRecordingsFilter"), m_boxFilter.data());
        context->setContextProperty(QStringLiteral("boxSeries"), m_boxSeries.data());
        context->setContextProperty(QStringLiteral("sourceManager"), m_seen.data());
        context->setContextProperty(QStringLiteral("fixture"), m_fixture.data());
        context->setContextProperty(QStringLiteral("mainWindow"), &m_window);
        context->setContextProperty(QStringLiteral("posterServer"), &m_posters);
    }

private:
    QScopedPointer<Settings> m_settings;
    QScopedPointer<LocalSource> m_localSource;
    QScopedPointer<LibraryModel> m_library;
    QScopedPointer<LibraryFilterModel> m_libraryFilter;
    QScopedPointer<SeriesModel> m_localSeries;
    QScopedPointer<DeviceIdentity> m_identity;
    QScopedPointer<SourceManager> m_manager;
    QScopedPointer<BoxRows> m_boxRows;
    QScopedPointer<RemoteRecordingsFilterModel> m_boxFilter;
    QScopedPointer<SeriesModel> m_boxSeries;
    QScopedPointer<SeenRecorder> m_seen;
    QString m_boxHost; // the box the device rows belong to
    QScopedPointer<Fixture> m_fixture;
    SceneWindow m_window;
    PosterServer m_posters;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_series, Setup)

#include "setup.moc"
