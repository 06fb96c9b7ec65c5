#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

class JobRunner;
class RemoteDownload;
class Transcoder;

// This run's downloads and exports, newest first, with each job's state and outcome, fed by the
// two job owners' signals. Keeps how many jobs are pending and an outcome the user has not yet
// looked at. Nothing is stored.
// Thread contract: GUI thread only.
class ActivityModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingChanged)
    Q_PROPERTY(int downloadsPending READ downloadsPending NOTIFY pendingChanged)
    Q_PROPERTY(int exportsPending READ exportsPending NOTIFY pendingChanged)
    Q_PROPERTY(bool hasFinished READ hasFinished NOTIFY pendingChanged)
    Q_PROPERTY(QString unseenOutcome READ unseenOutcome NOTIFY unseenOutcomeChanged)

public:
    enum Role {
        JobIdRole = Qt::UserRole + 1,
        KindRole,
        KeyRole,
        TitleRole,
        FromRole,
        ToRole,
        StateRole,
        DetailRole,
    };
    Q_ENUM(Role)

    ActivityModel(RemoteDownload *downloads, Transcoder *exports, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int pendingCount() const { return downloadsPending() + exportsPending(); }
    int downloadsPending() const;
    int exportsPending() const;
    bool hasFinished() const;
    QString unseenOutcome() const { return m_unseenOutcome; }

    Q_INVOKABLE void cancel(int jobId);
    // A failed download is asked for again; its row makes way for the new one.
    Q_INVOKABLE void retry(int jobId);
    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void markSeen();

public slots:
    void downloadAccepted(const QString &basename, const QString &title, const QString &boxName);
    void downloadStarted(const QString &basename);
    void downloadEnded(const QString &basename, int outcome, const QString &detail);
    void exportAccepted(const QString &dir, const QString &title, const QString &folder);
    void exportStarted(const QString &dir, const QString &folder);
    void exportEnded(const QString &dir, int outcome, const QString &detail);

signals:
    void pendingChanged();
    void unseenOutcomeChanged();

private:
    enum class Kind { Download, Export };
    enum class State { Waiting, Running, Done, Failed, Cancelled };

    struct Job
    {
        int id = 0;
        Kind kind = Kind::Download;
        QString key;
        QString title;
        QString from;
        QString to;
        State state = State::Waiting;
        QString detail;
    };

    static bool isOpen(State state) { return state == State::Waiting || state == State::Running; }
    int findOpenJob(Kind kind, const QString &key) const;
    void insertJob(Job job);
    void markRunning(int row);
    void endJob(Kind kind, const QString &key, int outcome, const QString &detail);
    int countOpen(Kind kind) const;
    JobRunner *owner(Kind kind) const;

    RemoteDownload *m_downloads = nullptr;
    Transcoder *m_exports = nullptr;
    QList<Job> m_jobs;
    int m_nextId = 1;
    QString m_unseenOutcome;
};
