#include "recordingstate.h"

#include "localrecordingreader.h"
#include "metadataconnection.h"
#include "recordingfields.h"
#include "recordinginfo.h"
#include "resumerule.h"
#include "vlcplayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <QtConcurrent>

namespace {

QString connectionName(const char *prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString folderOf(const QString &database)
{
    return QFileInfo(database).absolutePath();
}

QString tr(const char *text)
{
    return QCoreApplication::translate("RecordingState", text);
}

// Why a write of the metadata file failed, in the user's words, from SQLite's result code.
QString writeFailureReason(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return tr("its metadata file couldn't be written");
    switch (code) {
    case 13: // SQLITE_FULL
        return tr("the drive is full; free some space and play it again");
    case 8: // SQLITE_READONLY
    case 3: // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return tr("its folder is read-only or you aren't allowed to change it");
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return tr("another program is using its metadata file");
    case 14: // SQLITE_CANTOPEN
        return tr("its metadata file couldn't be opened");
    case 10: // SQLITE_IOERR
        return tr("the drive couldn't be written to");
    default:
        return tr("its metadata file couldn't be written");
    }
}

// Whether SQLite finds the file's pages and tables sound (PRAGMA quick_check).
bool passesQuickCheck(QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA quick_check")) && q.next()
            && q.value(0).toString() == QLatin1String("ok") && !q.next();
}

// The recording's name for a message, from its folder; the folder's name when unreadable.
QString recordingNameOf(const QString &folder)
{
    RecordingInfo info;
    if (readLocalRecording(folder, &info) && !info.name.isEmpty())
        return info.name;
    return QFileInfo(folder).fileName();
}

} // namespace

RecordingState::RecordingState(VlcPlayer *player, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
    m_writeTimer.setInterval(10000);
    m_writeTimer.setSingleShot(false);
    connect(&m_writeTimer, &QTimer::timeout, this, &RecordingState::onWriteTimer);
    if (m_player) {
        connect(m_player, &VlcPlayer::playbackEnded, this, &RecordingState::onPlaybackEnded);
        connect(m_player, &VlcPlayer::currentMediaChanged, this,
                &RecordingState::onCurrentMediaChanged);
        connect(m_player, &VlcPlayer::timeChanged, this, &RecordingState::onTimeChanged);
    }
}

RecordingState::~RecordingState()
{
    waitForPendingWrite();
}

int RecordingState::playerSeconds() const
{
    return m_player ? int(m_player->time() / 1000) : 0;
}

void RecordingState::track(const QString &database, const QUrl &url)
{
    m_currentDb = database;
    m_currentUrl = url;
    m_currentPlayed = false;
    m_lastSeconds = 0;
    m_writeTimer.start();
}

bool RecordingState::holdsTrackedMedia() const
{
    return m_player && !m_currentDb.isEmpty() && m_player->currentMedia() == m_currentUrl;
}

void RecordingState::persistAndForget(int seconds, bool played)
{
    const QString database = m_currentDb;
    const bool everPlayed = m_currentPlayed;
    m_currentDb.clear();
    m_currentUrl.clear();
    m_currentPlayed = false;
    m_writeTimer.stop();
    // A media that never showed a frame of time (it failed to open, or was replaced at once)
    // leaves the stored state as it was.
    if (everPlayed)
        writeState(database, seconds, played, true);
}

void RecordingState::play(const QUrl &masterUrl, const QString &subdirPath)
{
    if (!m_currentDb.isEmpty()) {
        persistAndForget(holdsTrackedMedia() ? playerSeconds() : m_lastSeconds, false);
        waitForPendingWrite();
    }
    const QString database = subdirPath + QLatin1String("/tn_metadata.db");
    const int saved = doRead(database);
    // The length only matters for a position worth resuming; it comes from the folder's own
    // record, as the library's watched mark does.
    if (!offersResume(saved, saved >= 5 ? recordingDuration(subdirPath) : 0)) {
        clearPending();
        track(database, masterUrl);
        emit playReady(masterUrl, 0);
        return;
    }
    m_pendingUrl = masterUrl;
    m_pendingDb = database;
    m_pendingSeconds = saved;
    emit resumeRequested(masterUrl, saved);
}

int RecordingState::recordingDuration(const QString &folder)
{
    RecordingInfo info;
    return readLocalRecording(folder, &info) ? info.duration : 0;
}

void RecordingState::startPending(int startSeconds)
{
    if (m_pendingDb.isEmpty())
        return;
    const QUrl url = m_pendingUrl;
    track(m_pendingDb, url);
    clearPending();
    emit playReady(url, startSeconds);
}

void RecordingState::confirmResume()
{
    startPending(m_pendingSeconds);
}

void RecordingState::startOver()
{
    startPending(0);
}

void RecordingState::cancelResume()
{
    clearPending();
}

void RecordingState::clearPending()
{
    m_pendingUrl.clear();
    m_pendingDb.clear();
    m_pendingSeconds = 0;
}

void RecordingState::onWriteTimer()
{
    if (holdsTrackedMedia() && m_currentPlayed)
        writeState(m_currentDb, playerSeconds(), false, false);
}

void RecordingState::onTimeChanged()
{
    // The player resets its time to 0 before it reports a new media, so a time seen while it
    // holds the tracked media belongs to that media.
    if (!holdsTrackedMedia() || m_player->time() <= 0)
        return;
    m_currentPlayed = true;
    m_lastSeconds = playerSeconds();
}

void RecordingState::onCurrentMediaChanged()
{
    // Every change away from the tracked media ends its tracking: to none, to a file or a stream
    // opened over it. (The change to the tracked media itself comes right after playReady.)
    if (!m_currentDb.isEmpty() && !holdsTrackedMedia())
        persistAndForget(m_lastSeconds, false);
}

void RecordingState::onPlaybackEnded()
{
    if (m_currentDb.isEmpty())
        return;
    if (holdsTrackedMedia())
        persistAndForget(0, true);
    else
        persistAndForget(m_lastSeconds, false);
}

void RecordingState::waitForPendingWrite()
{
    m_lastWrite.waitForFinished();
}

void RecordingState::writeState(const QString &database, int seconds, bool played, bool announce)
{
    waitForPendingWrite();
    m_lastWrite = QtConcurrent::run(&RecordingState::doWrite, database, seconds, played);
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this,
            [this, watcher, database, seconds, played, announce] {
                watcher->deleteLater();
                onWriteDone(database, seconds, played, announce, watcher->result());
            });
    watcher->setFuture(m_lastWrite);
}

void RecordingState::onWriteDone(const QString &database, int seconds, bool played, bool announce,
                                 const QString &failure)
{
    const QString folder = folderOf(database);
    if (failure.isEmpty()) {
        m_toldFailures.remove(folder);
        if (announce)
            emit positionPersisted(folder, seconds, played);
        return;
    }
    // A failed write while the recording plays is told with the last one, when the user stops
    // or the recording ends and the list, where the message shows, is back.
    if (!announce || m_toldFailures.contains(folder))
        return;
    m_toldFailures.insert(folder);
    emit writeFailed(folder,
                     tr("Ombrel couldn't save where you stopped in “%1”: %2.")
                             .arg(recordingNameOf(folder), failure));
}

QString RecordingState::doWrite(const QString &database, int seconds, bool played)
{
    if (!QFileInfo::exists(database)) {
        qWarning() << "RecordingState::doWrite: db missing" << database;
        return tr("its folder or metadata file is gone");
    }
    QString failure;
    const QString connection = connectionName("recstate-w-");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
        QString refused;
        if (!db.open()) {
            qWarning() << "RecordingState::doWrite: cannot open" << database << ":"
                       << db.lastError().text();
            failure = writeFailureReason(db.lastError());
        } else if (!MetadataConnection::hardenStateWriter(db, &refused)) {
            // The file may come from anywhere: its state is written only when that runs nothing
            // else.
            qWarning().noquote() << "RecordingState::doWrite: not writing" << database << ":"
                                 << refused;
            failure = tr("its metadata file isn't in the form Ombrel writes to");
        } else if (!passesQuickCheck(db)) {
            // Writing into a damaged file can damage it further, the recording's own tables
            // included; its position is worth less than its media.
            qWarning().noquote() << "RecordingState::doWrite: not writing" << database
                                 << ": SQLite finds the file damaged";
            failure = tr("its metadata file is damaged");
        } else if (!db.transaction()) {
            qWarning() << "RecordingState::doWrite: BEGIN failed:" << db.lastError().text();
            failure = writeFailureReason(db.lastError());
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT Json FROM state WHERE ID=1"))) {
                qWarning() << "RecordingState::doWrite: SELECT failed:" << q.lastError().text();
                failure = writeFailureReason(q.lastError());
                db.rollback();
            } else {
                const bool hasRow = q.next();
                QJsonObject state;
                if (hasRow) {
                    const QJsonDocument doc = QJsonDocument::fromJson(q.value(0).toByteArray());
                    if (doc.isObject())
                        state = doc.object();
                }
                q.finish();
                state.insert(QStringLiteral("position"), seconds);
                state.insert(QStringLiteral("play_state"),
                             played ? QStringLiteral("played") : QStringLiteral("stopped"));
                QSqlQuery w(db);
                w.prepare(hasRow ? QStringLiteral("UPDATE state SET Json = :json WHERE ID = 1")
                                 : QStringLiteral("INSERT INTO state(ID, Json) VALUES (1, :json)"));
                w.bindValue(QStringLiteral(":json"),
                            QJsonDocument(state).toJson(QJsonDocument::Compact));
                if (!w.exec()) {
                    qWarning() << "RecordingState::doWrite: write failed:" << w.lastError().text();
                    failure = writeFailureReason(w.lastError());
                    db.rollback();
                } else if (!db.commit()) {
                    qWarning() << "RecordingState::doWrite: COMMIT failed:" << db.lastError().text();
                    failure = writeFailureReason(db.lastError());
                    db.rollback();
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return failure;
}

int RecordingState::doRead(const QString &database)
{
    if (!QFileInfo::exists(database))
        return 0;
    QByteArray bytes;
    {
        MetadataConnection connection(QStringLiteral("recstate-r-"), database);
        if (!connection.isOpen())
            qWarning() << "RecordingState::doRead: cannot open" << database << ":"
                       << connection.errorText();
        else
            bytes = readStateJson(connection);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return 0;
    const QJsonValue position = doc.object().value(QStringLiteral("position"));
    return position.isDouble() ? jsonSeconds(position) : 0;
}
