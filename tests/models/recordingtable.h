#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QVector>

// A recording model for tests of the grouping models: rows of role values under a given role
// table (the device recordings table or the library table), changed the way the real models
// change theirs: one row inserted or removed at a time, row updates that name a few roles, a
// reset for a new listing.
class RecordingTable : public QAbstractListModel
{
    Q_OBJECT

public:
    // One recording: values by role name; roles left out read as invalid values.
    using Row = QHash<QByteArray, QVariant>;

    explicit RecordingTable(const QHash<int, QByteArray> &roles, QObject *parent = nullptr);

    // The role table of the device recordings model and of the library model.
    static QHash<int, QByteArray> deviceRoles();
    static QHash<int, QByteArray> libraryRoles();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return m_roles; }

    int role(const QByteArray &name) const { return m_ids.value(name, -1); }
    Row row(int r) const;
    QList<Row> allRows() const;
    QVariant value(int r, const QByteArray &name) const;

    void reset(const QList<Row> &rows);
    void insert(int at, const Row &row);
    void remove(int at);
    // Stores the values and announces the row with the given roles (empty list: all roles).
    void update(int r, const Row &values, const QList<QByteArray> &announced);
    // Stores a value in every row without announcing it, then announces all rows for one role.
    void announceAll(const QByteArray &name);
    void setQuiet(int r, const QByteArray &name, const QVariant &v);

private:
    QVector<QVariant> pack(const Row &row) const;

    QHash<int, QByteArray> m_roles;
    QHash<QByteArray, int> m_ids;
    int m_base = 0;
    int m_width = 0;
    QList<QVector<QVariant>> m_rows;
};

// Builds a row from the usual fields of a recording.
struct Rec
{
    QString name;
    qint64 seriesId = 0;
    QDateTime recordedAt;
    QString title;
    int season = -1;
    QString posterUrl;
    int atscVersion = 1;
    bool isNew = false;
    bool watched = false;
    bool isRecording = false;
    bool onComputer = false;
    uint playId = 0;

    RecordingTable::Row toRow() const;
};

// A local date-time a number of hours after a fixed moment.
QDateTime at(int hours);
