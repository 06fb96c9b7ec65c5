/*
 * Sends each delete to the library folder or to a box, words the outcome as a message, and holds
 * what was removed so that the next undo can bring it back. Library work finishes inside the call;
 * a box's work is only started here and ends in a slot when its signal arrives, so a box has to be
 * followed before its first delete. Both routes share one undo, the pair m_undoSource and
 * m_undoItems: a delete that removed something replaces it, an undo empties it before restoring,
 * and a failed restore may fill it again.
 */
#include "deletewithundo.h"

#include "boxsource.h"
#include "localsource.h"
#include "platform.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// A box deletes and restores by play id: rows that share one count once, as the first of them.
QList<RemovedRecording> onePerPlayId(const QList<RemovedRecording> &items)
{
    QList<RemovedRecording> out;
    QSet<uint> seen;
    for (const RemovedRecording &item : items) {
        // Play ids 7, 7, 9 give two entries, the first 7 and the 9, in the order they came.
        if (!seen.contains(item.recording.playId)) {
            seen.insert(item.recording.playId);
            out.append(item);
        }
    }
    return out;
}

} // namespace

DeleteWithUndo::DeleteWithUndo(LocalSource *local, QObject *parent)
    : QObject(parent)
    , m_local(local)
{ }

void DeleteWithUndo::follow(BoxSource *box)
{
    // Once per box: a second call would connect both slots again, and each result would then be
    // handled twice.
    connect(box, &BoxSource::removeFinished, this, &DeleteWithUndo::onBoxRemoveFinished);
    connect(box, &BoxSource::restoreFinished, this, &DeleteWithUndo::onBoxRestoreFinished);
}

// Three items all named News read as 3 episodes of News; one differing name turns that into 3
// recordings. Callers pass at least one item, because all_of holds for an empty list, which would
// read as episodes of an empty name.
QString DeleteWithUndo::summary(const QList<RemovedRecording> &items) const
{
    if (items.size() == 1) {
        const RecordingInfo &r = items.first().recording;
        return tr("“%1”").arg(r.title.isEmpty() ? r.name : r.title);
    }
    const QString name = items.isEmpty() ? QString() : items.first().recording.name;
    const bool sameName = std::all_of(
            items.cbegin(), items.cend(),
            [&name](const RemovedRecording &item) { return item.recording.name == name; });
    if (sameName)
        return tr("%n episodes of %1", "", int(items.size())).arg(name);
    return tr("%n recordings", "", int(items.size()));
}

void DeleteWithUndo::deleteRecordings(RecordingSource *source, const QVariantList &ids)
{
    // Null is tested first so that a source that is gone can't match m_local; it then fails the
    // cast below and gets the message there.
    if (source && source == m_local) {
        QStringList paths;
        paths.reserve(ids.size());
        for (const QVariant &id : ids)
            paths.append(id.toString());
        deleteLocal(paths);
        return;
    }
    auto *box = qobject_cast<BoxSource *>(source);
    if (!box) {
        emit deleteFinished(tr("That Orvane is no longer in Ombrel."), false, true, QStringList());
        return;
    }
    QList<uint> playIds;
    playIds.reserve(ids.size());
    for (const QVariant &id : ids) {
        // toUInt gives 0 for a value that isn't a number, and 0 counts as having no id. Ids 5, 0,
        // 8 go to the box as 5, 8.
        const uint playId = id.toUInt();
        if (playId != 0)
            playIds.append(playId);
    }
    // Reached only when ids were given and not one of them was usable.
    if (playIds.isEmpty() && !ids.isEmpty()) {
        emit deleteFinished(tr("%1 listed that recording without an id, so it can't be deleted "
                               "from here.")
                                    .arg(box->displayName()),
                            false, true, QStringList());
        return;
    }
    // The stop request travels with the ids instead of being waited for here, which would hold up
    // the GUI thread.
    const QFuture<void> previous = m_lastStopRequest ? m_lastStopRequest() : QFuture<void>();
    box->remove(playIds, previous);
}

void DeleteWithUndo::deleteLocal(const QStringList &paths)
{
    // Has to come before m_local->remove, while the folders are still at their paths.
    if (m_waitForPendingWrite)
        m_waitForPendingWrite();
    const LocalRemoveResult result = m_local->remove(paths);
    QStringList parts;
    bool canUndo = false;
    // A delete that took nothing away leaves the previous undo in place.
    if (!result.removed.isEmpty()) {
        m_undoSource = m_local;
        m_undoItems = result.removed;
        // One known place in the trash is enough to offer undo. If three folders went and only one
        // has a trashPath, undo brings back that one and reports that 2 of 3 couldn't be restored.
        canUndo = std::any_of(result.removed.cbegin(), result.removed.cend(),
                              [](const RemovedRecording &item) { return !item.trashPath.isEmpty(); });
        parts.append(
                canUndo ? tr("Moved %1 to the %2.").arg(summary(result.removed), Platform::trashName())
                        : tr("Deleted %1.").arg(summary(result.removed)));
    }
    if (!result.readOnly.isEmpty()) {
        parts.append(
                result.readOnly.size() == 1
                        ? tr("1 recording wasn't deleted: its drive is read-only or you aren't allowed "
                             "to change its folder. Check the drive and the folder's permissions.")
                        : tr("%1 recordings weren't deleted: their drive is read-only or you aren't "
                             "allowed to change their folder. Check the drive and the folder's "
                             "permissions.")
                                  .arg(result.readOnly.size()));
    }
    if (!result.inUse.isEmpty()) {
        parts.append(result.inUse.size() == 1
                             ? tr("1 recording is in use; close what's using it and try again.")
                             : tr("%1 recordings are in use; close what's using them and try again.")
                                       .arg(result.inUse.size()));
    }
    // Folders the trash did not take are handed on in noTrash, and their presence alone keeps this
    // from being an error. A single folder in use gives an error; a single folder in noTrash gives
    // an empty message, no error and its path in the list.
    emit deleteFinished(parts.join(QLatin1Char(' ')), canUndo,
                        result.removed.isEmpty() && result.noTrash.isEmpty(), result.noTrash);
}

void DeleteWithUndo::onBoxRemoveFinished(const QList<RemovedRecording> &removed, int skipped,
                                         const QString &error)
{
    // sender() is the box only while its signal is being delivered, so this slot can't be called
    // directly with the same effect.
    auto *box = qobject_cast<BoxSource *>(sender());
    QStringList parts;
    if (!removed.isEmpty()) {
        m_undoSource = box;
        m_undoItems = removed;
        const QString name = box ? box->displayName() : QString();
        // Only the wording counts by play id; m_undoItems keeps every row. Two rows sharing id 7
        // are announced as one recording, yet both are passed to restore.
        const QList<RemovedRecording> deleted = onePerPlayId(removed);
        parts.append(deleted.size() == 1
                             ? tr("Deleted %1 from %2. It's in the box's Deleted list.")
                                       .arg(summary(deleted), name)
                             : tr("Deleted %1 from %2. They're in the box's Deleted list.")
                                       .arg(summary(deleted), name));
        if (skipped >= 1)
            parts.append(
                    skipped == 1
                            ? tr("1 still recording kept.")
                            : tr("%1 recordings that are still recording were kept.").arg(skipped));
        if (!error.isEmpty())
            parts.append(tr("The rest weren't deleted: %1").arg(error));
    } else {
        parts.append(error);
    }
    // A partial delete is a success with undo, even when the message carries the box's error; it's
    // an error only when nothing was removed.
    emit deleteFinished(parts.join(QLatin1Char(' ')), !removed.isEmpty(), removed.isEmpty(),
                        QStringList());
}

void DeleteWithUndo::undoDelete()
{
    // m_undoSource is a QPointer, so it turns null when the source is destroyed and the undo ends
    // with it.
    if (!m_undoSource || m_undoItems.isEmpty()) {
        emit undoFinished(false, tr("There's nothing to undo."), false);
        return;
    }
    auto *box = qobject_cast<BoxSource *>(m_undoSource.data());
    // Tested before anything is cleared: the undo stays intact, and the signal says it can be
    // chosen again.
    if (box && box->isOpBusy()) {
        emit undoFinished(false, tr("Still working on the last delete. Try again in a moment."),
                          true);
        return;
    }
    // Copied and cleared before the restore starts. A second undo then finds nothing to do, and a
    // delete made while a box restores can store its own undo, which onBoxRestoreFinished
    // recognises by m_undoItems no longer being empty.
    const QList<RemovedRecording> items = m_undoItems;
    m_undoItems.clear();
    m_undoSource.clear();
    if (box) {
        // Worded and stored before restore() is called, because a successful result brings no
        // items back to word it from.
        m_restoreMessages.insert(box, tr("Restored %1.").arg(summary(onePerPlayId(items))));
        box->restore(items);
        return;
    }
    // Only m_local and boxes are ever stored as the undo source, so this is the library.
    QList<RemovedRecording> retry;
    const int restored = m_local->restore(items, &retry);
    if (restored < items.size()) {
        // What the trash still holds can be undone again, as a box's restore can.
        const bool again = !retry.isEmpty();
        // retry can be shorter than the shortfall, since restore passes over entries it can't
        // bring back at all. Of three items with one restored, one failed move and one path
        // already taken, the text says 2 of 3 and retry holds one.
        if (again) {
            m_undoSource = m_local;
            m_undoItems = retry;
        }
        const bool readOnly = std::any_of(
                retry.cbegin(), retry.cend(), [](const RemovedRecording &item) {
                    // Moving a folder back changes its parent, so the parent is what must be
                    // writable. An empty retry gives false here, so the text that asks for another
                    // Undo appears only when one was set up.
                    return !Platform::canChangeFolder(QFileInfo(item.recording.path).absolutePath());
                });
        QString text =
                tr("%1 of %2 couldn't be restored.").arg(items.size() - restored).arg(items.size());
        if (readOnly)
            text += QLatin1Char(' ')
                    + tr("The library's drive is read-only or you aren't allowed to change its "
                         "folder; fix that and choose Undo again.");
        else if (again)
            text += QLatin1Char(' ')
                    + tr("Choose Undo to try again, or look in the %1.").arg(Platform::trashName());
        else
            text += QLatin1Char(' ') + tr("Look in the %1.").arg(Platform::trashName());
        emit undoFinished(false, text, again);
    } else {
        emit undoFinished(true, tr("Restored %1.").arg(summary(items)), false);
    }
}

// Taking the message out on failure too keeps it from outliving its restore.
void DeleteWithUndo::onBoxRestoreFinished(const QString &error, const QList<RemovedRecording> &retry)
{
    auto *box = qobject_cast<BoxSource *>(sender());
    // Each box's own: another box's undo may have started and ended meanwhile.
    const QString restored = m_restoreMessages.take(box);
    if (error.isEmpty()) {
        emit undoFinished(true, restored, false);
        return;
    }
    // What did not come back for a reason that may pass can be undone again, unless another
    // delete has taken the undo since.
    const bool again = box && !retry.isEmpty() && m_undoItems.isEmpty();
    if (again) {
        m_undoSource = box;
        m_undoItems = retry;
    }
    // When a newer delete holds the undo, the retry entries are dropped and the signal offers no
    // undo for them.
    emit undoFinished(false, tr("Undo failed: %1").arg(error), again);
}

// Leaves the stored undo alone and adds nothing to it. One failure makes the whole call an error:
// with 2 of 5 folders failing, the message speaks of the 2.
void DeleteWithUndo::deletePermanently(const QStringList &paths)
{
    if (m_waitForPendingWrite)
        m_waitForPendingWrite();
    const QStringList failed = m_local->deletePermanently(paths);
    if (!failed.isEmpty()) {
        emit deleteFinished(
                failed.size() == 1
                        ? tr("Some files of 1 recording couldn't be deleted.")
                        : tr("Some files of %1 recordings couldn't be deleted.").arg(failed.size()),
                false, true, QStringList());
    } else {
        emit deleteFinished(paths.size() == 1 ? tr("Deleted 1 recording.")
                                              : tr("Deleted %1 recordings.").arg(paths.size()),
                            false, false, QStringList());
    }
}
