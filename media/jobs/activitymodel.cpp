/*
 * Keeps downloads and exports in one list for a Qt view, newest first. The accepted, started and
 * ended methods carry a job through its states, the last two finding it by kind and key among the
 * open jobs. User actions go the other way: cancel() and retry() take a job id and call the
 * runner. cancel() leaves the row alone until an end is reported, while retry() removes it first.
 * The model also remembers one unseen outcome until markSeen().
 */
#include "activitymodel.h"

#include "remotedownload.h"
#include "transcoder.h"

namespace {

QString kindName(bool download)
{
    return download ? QStringLiteral("download") : QStringLiteral("export");
}

} // namespace

ActivityModel::ActivityModel(RemoteDownload *downloads, Transcoder *exports, QObject *parent)
    : QAbstractListModel(parent)
    , m_downloads(downloads)
    , m_exports(exports)
{ }

int ActivityModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_jobs.size());
}

QVariant ActivityModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0
        || index.row() >= m_jobs.size())
        return {};
    const Job &job = m_jobs.at(index.row());
    switch (role) {
    case JobIdRole:
        return job.id;
    case KindRole:
        return kindName(job.kind == Kind::Download);
    case KeyRole:
        return job.key;
    case TitleRole:
        return job.title;
    case FromRole:
        return job.from;
    case ToRole:
        return job.to;
    case StateRole:
        switch (job.state) {
        case State::Waiting:
            return QStringLiteral("waiting");
        case State::Running:
            return QStringLiteral("running");
        case State::Done:
            return QStringLiteral("done");
        case State::Failed:
            return QStringLiteral("failed");
        case State::Cancelled:
            return QStringLiteral("cancelled");
        }
        return {};
    case DetailRole:
        return job.detail;
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityModel::roleNames() const
{
    return {
            {JobIdRole, "jobId"}, {KindRole, "kind"}, {KeyRole, "key"},     {TitleRole, "title"},
            {FromRole, "from"},   {ToRole, "to"},     {StateRole, "state"}, {DetailRole, "detail"},
    };
}

int ActivityModel::countOpen(Kind kind) const
{
    int n = 0;
    for (const Job &job : m_jobs) {
        if (job.kind == kind && isOpen(job.state))
            ++n;
    }
    return n;
}

int ActivityModel::downloadsPending() const
{
    return countOpen(Kind::Download);
}

int ActivityModel::exportsPending() const
{
    return countOpen(Kind::Export);
}

bool ActivityModel::hasFinished() const
{
    for (const Job &job : m_jobs) {
        if (!isOpen(job.state))
            return true;
    }
    return false;
}

// Finished jobs with the same key are passed over, so repeating an earlier job does not touch its
// old row. Returns -1 when no open job matches, and callers then change nothing.
int ActivityModel::findOpenJob(Kind kind, const QString &key) const
{
    for (int row = 0; row < m_jobs.size(); ++row) {
        const Job &job = m_jobs.at(row);
        if (job.kind == kind && job.key == key && isOpen(job.state))
            return row;
    }
    return -1;
}

// The id passed in is replaced by the next number. Rows shift with each insertion at the top, so
// cancel() and retry() identify a job by its id, not its row.
void ActivityModel::insertJob(Job job)
{
    job.id = m_nextId++;
    beginInsertRows(QModelIndex(), 0, 0);
    m_jobs.prepend(job);
    endInsertRows();
    emit pendingChanged();
}

void ActivityModel::markRunning(int row)
{
    m_jobs[row].state = State::Running;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {StateRole});
}

void ActivityModel::downloadAccepted(const QString &basename, const QString &title,
                                     const QString &boxName)
{
    insertJob({0, Kind::Download, basename, title, boxName, QString(), State::Waiting, QString()});
}

void ActivityModel::exportAccepted(const QString &dir, const QString &title, const QString &folder)
{
    insertJob({0, Kind::Export, dir, title, QString(), folder, State::Waiting, QString()});
}

void ActivityModel::downloadStarted(const QString &basename)
{
    const int row = findOpenJob(Kind::Download, basename);
    if (row >= 0)
        markRunning(row);
}

void ActivityModel::exportStarted(const QString &dir, const QString &folder)
{
    const int row = findOpenJob(Kind::Export, dir);
    if (row < 0)
        return;
    // Replaces the folder given at acceptance, and is announced before the state turns to running.
    m_jobs[row].to = folder;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {ToRole});
    markRunning(row);
}

void ActivityModel::downloadEnded(const QString &basename, int outcome, const QString &detail)
{
    endJob(Kind::Download, basename, outcome, detail);
}

void ActivityModel::exportEnded(const QString &dir, int outcome, const QString &detail)
{
    endJob(Kind::Export, dir, outcome, detail);
}

// An outcome of 0 means done, 1 failed and any other value cancelled.
void ActivityModel::endJob(Kind kind, const QString &key, int outcome, const QString &detail)
{
    const int row = findOpenJob(kind, key);
    if (row < 0)
        return;
    Job &job = m_jobs[row];
    job.state = outcome == 0 ? State::Done : outcome == 1 ? State::Failed : State::Cancelled;
    job.detail = detail;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {StateRole, DetailRole});
    emit pendingChanged();

    // A failure outranks a success until markSeen(): done then failed leaves failed, and failed
    // then done still leaves failed. A cancelled job does not alter the remembered outcome.
    const QString newOutcome = outcome == 0 ? QStringLiteral("done")
            : outcome == 1                  ? QStringLiteral("failed")
                                            : QString();
    if (newOutcome.isEmpty() || m_unseenOutcome == QLatin1String("failed")
        || m_unseenOutcome == newOutcome)
        return;
    m_unseenOutcome = newOutcome;
    emit unseenOutcomeChanged();
}

// Both runners are returned as JobRunner, so cancel() can treat the two kinds alike.
JobRunner *ActivityModel::owner(Kind kind) const
{
    if (kind == Kind::Download)
        return m_downloads;
    return m_exports;
}

void ActivityModel::cancel(int jobId)
{
    for (const Job &job : std::as_const(m_jobs)) {
        if (job.id != jobId)
            continue;
        JobRunner *runner = owner(job.kind);
        if (!runner || !isOpen(job.state))
            return;
        // A waiting job is named by its key, whereas cancel() takes none and concerns what the
        // runner is doing now. The copied key stays valid even if m_jobs changes during the call.
        if (job.state == State::Waiting) {
            const QString key = job.key;
            runner->cancelQueued(key);
        } else {
            runner->cancel();
        }
        return;
    }
}

void ActivityModel::retry(int jobId)
{
    for (int row = 0; row < m_jobs.size(); ++row) {
        const Job &job = m_jobs.at(row);
        if (job.id != jobId)
            continue;
        // Only failed downloads can be retried. canRetry() is asked before the row is removed, so
        // a refusal leaves the failed job in the list.
        if (job.kind != Kind::Download || job.state != State::Failed || !m_downloads
            || !m_downloads->canRetry(job.key))
            return;
        // Copied because removeAt() destroys the job that holds it. The removal is complete before
        // the runner is called, so a row inserted during that call cannot fall between
        // beginRemoveRows() and endRemoveRows().
        const QString key = job.key;
        beginRemoveRows(QModelIndex(), row, row);
        m_jobs.removeAt(row);
        endRemoveRows();
        emit pendingChanged();
        m_downloads->retry(key);
        return;
    }
}

void ActivityModel::clearFinished()
{
    // Runs from the bottom up so that a removal does not shift rows still to be visited: with
    // finished jobs in rows 1 and 3, row 3 goes first and row 1 keeps its number.
    for (int row = int(m_jobs.size()) - 1; row >= 0; --row) {
        if (isOpen(m_jobs.at(row).state))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_jobs.removeAt(row);
        endRemoveRows();
    }
    emit pendingChanged();
}

void ActivityModel::markSeen()
{
    // Nothing is signalled when there is nothing to clear. Once cleared, a later success is
    // recorded again even if a failure came before it.
    if (m_unseenOutcome.isEmpty())
        return;
    m_unseenOutcome.clear();
    emit unseenOutcomeChanged();
}
