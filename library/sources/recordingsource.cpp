/*
 * Keeps a source's state and emits stateChanged() only for a real change.
 */
#include "recordingsource.h"

RecordingSource::RecordingSource(QObject *parent)
    : QObject(parent)
{ }

void RecordingSource::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}
