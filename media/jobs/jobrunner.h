#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// What downloads and exports have in common: one job at a time, the jobs waiting behind it in
// first-in first-out order (exposed as their keys), progress 0 to 1000 and one end signal per
// accepted job with its outcome. A job's key names it uniquely among the running and waiting
// ones; the owner's job record travels with it as a QVariant.
// Thread contract: GUI thread only.
class JobRunner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QStringList queue READ queue NOTIFY queueChanged)

public:
    enum Outcome { Done = 0, Failed = 1, Cancelled = 2 };
    Q_ENUM(Outcome)

    explicit JobRunner(QObject *parent = nullptr);
    ~JobRunner() override;

    bool active() const { return m_active; }
    int progress() const { return m_progress; }
    // Keys of the waiting jobs, oldest first; the running one is not among them.
    QStringList queue() const;

    // Stops the running job; its end is reported later through jobEnded. Nothing when idle.
    Q_INVOKABLE virtual void cancel() = 0;
    // Drops the oldest waiting job with that key and ends it as cancelled; nothing when no job
    // with that key waits.
    Q_INVOKABLE void cancelQueued(const QString &key);

signals:
    void activeChanged();
    void progressChanged();
    void queueChanged();
    void jobEnded(const QString &key, int outcome, const QString &detail);
    void error(const QString &message);

protected:
    // The running job's key, empty when idle.
    QString activeKey() const { return m_activeKey; }
    // True when a job with that key runs or waits: a new request for it is ignored.
    bool runsOrWaits(const QString &key) const;

    // Starts the job at once when idle, else puts it at the end of the queue.
    void startOrEnqueue(const QString &key, const QVariant &job);
    // Makes the job the running one: key set, active, progress back to 0.
    void enterActive(const QString &key);
    void setProgressValue(int value);
    // Back to idle, then beforeEnded (when given), then jobEnded, then the next waiting job.
    void endActive(int outcome, const QString &detail,
                   const std::function<void(const QString &key)> &beforeEnded = {});
    // Takes waiting jobs in order until one starts.
    void startNext();
    // Forgets the waiting jobs without a signal (destruction).
    void dropQueue() { m_waiting.clear(); }

    // Starts a job taken from the queue or handed to startOrEnqueue. A job that cannot start
    // emits its own jobEnded and returns false; the runner then tries the next one.
    virtual bool startJob(const QVariant &job) = 0;

private:
    struct Waiting
    {
        QString key;
        QVariant job;
    };

    bool m_active = false;
    QString m_activeKey;
    int m_progress = 0;
    QList<Waiting> m_waiting;
};
