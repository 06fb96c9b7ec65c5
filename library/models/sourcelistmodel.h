#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>

class RecordingSource;
class SourceManager;

// The sources for the tabs: This Computer first, then every remembered box, each with its name,
// state, address, tuner count and new count. `revision` rises with every rebuild and every row
// change, so bindings over SourceManager lookups re-evaluate.
// Thread contract: GUI thread only.
class SourceListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool showAtsc3 READ showAtsc3 WRITE setShowAtsc3 NOTIFY showAtsc3Changed)

public:
    enum Role {
        SourceIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        KindRole,
        StateRole,
        HostRole,
        OfflineRole,
        NumTunersRole,
        NewCountRole,
    };

    explicit SourceListModel(SourceManager *manager, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_sources.size()); }
    int revision() const { return m_revision; }
    bool showAtsc3() const { return m_showAtsc3; }
    void setShowAtsc3(bool show);

    Q_INVOKABLE QString nameForHost(const QString &host) const;

signals:
    void countChanged();
    void revisionChanged();
    void showAtsc3Changed();

private:
    void rebuild();
    void updateRow(RecordingSource *source);
    void bumpRevision();

    SourceManager *m_manager = nullptr;
    QList<RecordingSource *> m_sources;
    QList<QMetaObject::Connection> m_connections;
    int m_revision = 0;
    bool m_showAtsc3 = true;
};
