/*
 * Keeps the stopping point of a local recording in that recording's own database and decides at
 * the next play whether to ask about resuming. A play either starts tracking at once or parks the
 * URL, database and position as pending until the question is answered; both routes set the
 * tracked database before playReady goes out. While a database is tracked, a timer writes the
 * player's position to it. Playback ending, the player being emptied or another play writes a
 * final state and forgets it. Writes go to the thread pool one after another, while reads happen
 * on the caller's thread.
 */
#include "recordingstate.h"

#include "localrecordingreader.h"
#include "metadataconnection.h"
#include "recordingfields.h"
#include "recordinginfo.h"
#include "resumerule.h"
#include "vlcplayer.h"

#include <QDebug>
#include <QFileInfo>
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

// Qt keeps connections in one process-wide table by name, and adding a name twice replaces the
// first, so a UUID follows the prefix to keep each write's connection apart.
QString connectionName(const char *prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Listeners of positionPersisted know a recording by its folder: "/rec/a/tn_metadata.db" becomes
// "/rec/a".
QString folderOf(const QString &database)
{
    return QFileInfo(database).absolutePath();
}

} // namespace

RecordingState::RecordingState(VlcPlayer *player, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
    // The timer repeats, so a process that dies mid-playback loses roughly the last ten seconds of
    // progress.
    m_writeTimer.setInterval(10000);
    m_writeTimer.setSingleShot(false);
    connect(&m_writeTimer, &QTimer::timeout, this, &RecordingState::onWriteTimer);
    if (m_player) {
        connect(m_player, &VlcPlayer::playbackEnded, this, &RecordingState::onPlaybackEnded);
        connect(m_player, &VlcPlayer::currentMediaChanged, this,
                &RecordingState::onCurrentMediaChanged);
    }
}

// A QFutureWatcher does not wait for its task when destroyed, so a write still on the pool is
// waited for here.
RecordingState::~RecordingState()
{
    waitForPendingWrite();
}

// Milliseconds are cut down, not rounded: 12999 gives 12.
int RecordingState::playerSeconds() const
{
    return m_player ? int(m_player->time() / 1000) : 0;
}

void RecordingState::track(const QString &database)
{
    m_currentDb = database;
    m_writeTimer.start();
}

// The path is copied and the tracked name cleared before anything else runs, so a slot that reacts
// to the signal finds nothing tracked and cannot persist the same recording twice. The signal goes
// out once the write is queued, not once it is on disk.
void RecordingState::persistAndForget(int seconds, bool played)
{
    const QString database = m_currentDb;
    m_currentDb.clear();
    m_writeTimer.stop();
    writeState(database, seconds, played);
    emit positionPersisted(folderOf(database), seconds, played);
}

void RecordingState::play(const QUrl &masterUrl, const QString &subdirPath)
{
    if (!m_currentDb.isEmpty()) {
        persistAndForget(playerSeconds(), false);
        // The recording about to be read may be the one just left; without this wait doRead could
        // still see its old position.
        waitForPendingWrite();
    }
    const QString database = subdirPath + QLatin1String("/tn_metadata.db");
    const int saved = doRead(database);
    // The length only matters for a position worth resuming; it comes from the folder's own
    // record, as the library's watched mark does.
    if (!offersResume(saved, saved >= 5 ? recordingDuration(subdirPath) : 0)) {
        // A resume question left open by an earlier play is dropped, so a late answer to it starts
        // nothing.
        clearPending();
        track(database);
        emit playReady(masterUrl, 0);
        return;
    }
    // Nothing is tracked while the question is open, so neither the timer nor the player's signals
    // write to this database before the answer.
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
    // An empty database means no open question, which makes a second answer harmless: the first
    // one already cleared it.
    if (m_pendingDb.isEmpty())
        return;
    // clearPending empties the member, so the URL is copied first. The start position needs no
    // such care, since confirmResume passes it by value.
    const QUrl url = m_pendingUrl;
    track(m_pendingDb);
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
    if (!m_currentDb.isEmpty())
        writeState(m_currentDb, playerSeconds(), false);
}

void RecordingState::onCurrentMediaChanged()
{
    // Only an emptied player ends the tracking. A change to another URL must not, because play has
    // by then switched to the new database and the change is usually that recording being opened.
    if (m_player && m_player->currentMedia().isEmpty() && !m_currentDb.isEmpty())
        persistAndForget(playerSeconds(), false);
}

void RecordingState::onPlaybackEnded()
{
    // Position 0 is stored with "played". The database is forgotten too, so an emptied player
    // afterwards does not overwrite this with "stopped".
    if (!m_currentDb.isEmpty())
        persistAndForget(0, true);
}

void RecordingState::waitForPendingWrite()
{
    // Returns at once when no write was ever started.
    m_writeWatcher.waitForFinished();
}

// Waiting for the previous write first keeps the states in order, so an older position cannot land
// after a newer one. The caller blocks for as long as that write takes.
void RecordingState::writeState(const QString &database, int seconds, bool played)
{
    waitForPendingWrite();
    m_writeWatcher.setFuture(QtConcurrent::run(&RecordingState::doWrite, database, seconds, played));
}

// Changes two keys inside the stored JSON and keeps the rest: {"a":1,"position":10} written with
// 42 and not played becomes {"a":1,"position":42,"play_state":"stopped"}. Reading and writing
// share one transaction, so no other writer's change can slip in between and be lost.
void RecordingState::doWrite(const QString &database, int seconds, bool played)
{
    // SQLite would create an empty database at a missing path when opening it.
    if (!QFileInfo::exists(database)) {
        qWarning() << "RecordingState::doWrite: db missing" << database;
        return;
    }
    const QString connection = connectionName("recstate-w-");
    {
        // The handle and both queries live in this block so that they are gone before
        // removeDatabase, which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
        QString refused;
        if (!db.open()) {
            qWarning() << "RecordingState::doWrite: cannot open" << database << ":"
                       << db.lastError().text();
        } else if (!MetadataConnection::hardenStateWriter(db, &refused)) {
            // The file may come from anywhere: its state is written only when that runs nothing
            // else.
            qWarning().noquote() << "RecordingState::doWrite: not writing" << database << ":"
                                 << refused;
        } else if (!db.transaction()) {
            qWarning() << "RecordingState::doWrite: BEGIN failed:" << db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT Json FROM state WHERE ID=1"))) {
                qWarning() << "RecordingState::doWrite: SELECT failed:" << q.lastError().text();
                db.rollback();
            } else {
                const bool hasRow = q.next();
                QJsonObject state;
                if (hasRow) {
                    // Content that is not a JSON object counts as empty, so the row then holds
                    // just the two keys set below.
                    const QJsonDocument doc = QJsonDocument::fromJson(q.value(0).toByteArray());
                    if (doc.isObject())
                        state = doc.object();
                }
                // Ends the SELECT before the same connection writes and commits.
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
                    db.rollback();
                } else if (!db.commit()) {
                    // A commit refused by a lock leaves the transaction open, hence the rollback.
                    qWarning() << "RecordingState::doWrite: COMMIT failed:"
                               << db.lastError().text();
                    db.rollback();
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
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
    // Bytes left empty by a failed open parse to no object and end as 0, like a damaged document.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return 0;
    const QJsonValue position = doc.object().value(QStringLiteral("position"));
    // A position stored as text, such as "42", is not a number here and gives 0.
    return position.isDouble() ? jsonSeconds(position) : 0;
}
