#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Remembers per device which recordings (by their folder name on the device's drive) the user has
// already seen, in a small SQLite database kept across runs. Without a usable database nothing is
// ever new. Thread contract: GUI thread only, through the one connection opened here.
class SeenStore
{
public:
    explicit SeenStore(const QString &path);
    ~SeenStore();

    SeenStore(const SeenStore &) = delete;
    SeenStore &operator=(const SeenStore &) = delete;

    // The given keys that count as seen. The first sync of a device seeds it and returns every
    // key; later syncs drop the stored keys the device no longer lists.
    QSet<QString> sync(const QString &deviceId, const QStringList &keys);
    void markSeen(const QString &deviceId, const QStringList &keys);
    // Deletes everything stored for the device; its next sync seeds it again.
    void forget(const QString &deviceId);

private:
    void insertSeen(const QString &deviceId, const QStringList &keys);

    QString m_connectionName; // empty: no usable database
};
