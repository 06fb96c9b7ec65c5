#pragma once

#include "recordinginfo.h"

#include <QList>
#include <QObject>
#include <QString>

// One place recordings come from: the library folder or one remembered device. Holds the
// source's recordings and state and announces every change of the list row by row, always after
// recordings() already shows it, so the models copy rows instead of rescanning.
// Thread contract: GUI thread only.
class RecordingSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class Kind { Local = 0, Box = 1 };
    Q_ENUM(Kind)
    enum class State { Ready = 0, Loading = 1, Offline = 2, NotShared = 3 };
    Q_ENUM(State)

    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    virtual Kind kind() const = 0;
    virtual void refresh() = 0;

    // The source's current recordings in its order; every row index in the signals indexes it.
    const QList<RecordingInfo> &recordings() const { return m_recordings; }
    // Text of the last failed refresh (devices only; the library leaves it empty).
    QString lastError() const { return m_lastError; }
    State state() const { return m_state; }

signals:
    void displayNameChanged();
    void stateChanged();
    void recordingsChanged();
    void recordingUpdated(int row);
    void recordingRemoved(int row);
    void recordingInserted(int row);
    void refreshFinished(bool ok, const QString &error);

protected:
    explicit RecordingSource(QObject *parent = nullptr);

    // Stores the state and emits stateChanged() when it differs.
    void setState(State state);

    QList<RecordingInfo> m_recordings;
    QString m_lastError;
    State m_state = State::Ready;
};
