/*
 * Moves jobs from request to end for the subclasses, which supply startJob and cancel. An idle
 * startOrEnqueue calls startJob directly, otherwise the job waits; a subclass calls enterActive
 * once its job is under way and endActive when it is over, which goes on to startNext. Members
 * change before the signal that announces them, so slots read the new values.
 */
#include "jobrunner.h"

JobRunner::JobRunner(QObject *parent)
    : QObject(parent)
{ }

JobRunner::~JobRunner() = default;

QStringList JobRunner::queue() const
{
    QStringList keys;
    keys.reserve(m_waiting.size());
    for (const Waiting &w : m_waiting)
        keys.append(w.key);
    return keys;
}

bool JobRunner::runsOrWaits(const QString &key) const
{
    if (m_active && key == m_activeKey)
        return true;
    for (const Waiting &w : m_waiting) {
        if (w.key == key)
            return true;
    }
    return false;
}

void JobRunner::cancelQueued(const QString &key)
{
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).key == key) {
            m_waiting.removeAt(i);
            emit queueChanged();
            emit jobEnded(key, Cancelled, QString());
            return;
        }
    }
}

void JobRunner::startOrEnqueue(const QString &key, const QVariant &job)
{
    if (!m_active) {
        startJob(job);
        return;
    }
    m_waiting.append({key, job});
    emit queueChanged();
}

void JobRunner::enterActive(const QString &key)
{
    // The key is set ahead of activeChanged, so a slot asking for the active key gets the new
    // job's.
    m_activeKey = key;
    if (!m_active) {
        m_active = true;
        emit activeChanged();
    }
    setProgressValue(0);
}

void JobRunner::setProgressValue(int value)
{
    if (value == m_progress)
        return;
    m_progress = value;
    emit progressChanged();
}

void JobRunner::endActive(int outcome, const QString &detail,
                          const std::function<void(const QString &key)> &beforeEnded)
{
    const QString key = m_activeKey;
    m_activeKey.clear();
    if (m_active) {
        m_active = false;
        emit activeChanged();
    }
    setProgressValue(0);
    if (beforeEnded)
        beforeEnded(key);
    emit jobEnded(key, outcome, detail);
    startNext();
}

void JobRunner::startNext()
{
    while (!m_waiting.isEmpty()) {
        const Waiting next = m_waiting.takeFirst();
        emit queueChanged();
        // A refused job has already reported its own end. With A, B and C waiting and A refused, B
        // starts and C stays queued.
        if (startJob(next.job))
            return;
    }
}
