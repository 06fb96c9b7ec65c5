#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

class QSettings;

// The program's preferences. Holds no copy of its own: every getter reads QSettings (organisation
// and application name as set at start-up) at the moment it is asked, and every setter writes at
// once, so values never go stale. Setters that compare do so against the getter, so writing the
// value a default already gives stores nothing. A store that cannot be written is reported once
// per run (writeFailed). GUI thread only.
class Settings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl lastDir READ lastDir WRITE setLastDir NOTIFY lastDirChanged)
    Q_PROPERTY(QUrl libraryRoot READ libraryRoot WRITE setLibraryRoot NOTIFY libraryRootChanged)
    Q_PROPERTY(bool showAtsc3 READ showAtsc3 WRITE setShowAtsc3 NOTIFY showAtsc3Changed)
    Q_PROPERTY(QString videoCodec READ videoCodec WRITE setVideoCodec NOTIFY videoCodecChanged)
    Q_PROPERTY(QString audioCodec READ audioCodec WRITE setAudioCodec NOTIFY audioCodecChanged)
    Q_PROPERTY(QUrl exportDir READ exportDir WRITE setExportDir NOTIFY exportDirChanged)
    Q_PROPERTY(bool exportDirCustom READ exportDirCustom NOTIFY exportDirChanged)
    Q_PROPERTY(QString lastSource READ lastSource WRITE setLastSource)
    Q_PROPERTY(QString browseMode READ browseMode WRITE setBrowseMode NOTIFY browseModeChanged)

public:
    explicit Settings(QObject *parent = nullptr);

    QUrl lastDir() const;
    void setLastDir(const QUrl &dir);
    QUrl libraryRoot() const;
    void setLibraryRoot(const QUrl &root);
    bool showAtsc3() const;
    void setShowAtsc3(bool show);
    QString videoCodec() const;
    void setVideoCodec(const QString &codec);
    QString audioCodec() const;
    void setAudioCodec(const QString &codec);
    QUrl exportDir() const;
    void setExportDir(const QUrl &dir);
    bool exportDirCustom() const;
    QString lastSource() const;
    void setLastSource(const QString &sourceId);
    QString browseMode() const;
    void setBrowseMode(const QString &mode);

    Q_INVOKABLE void resetExportDir();
    Q_INVOKABLE QUrl prepareDefaultLibraryDir() const;
    Q_INVOKABLE void discardIfEmpty(const QUrl &dir) const;

    // Logs and announces (writeFailed, from the event loop) that the preferences file cannot be
    // written; only the first report of a run has an effect.
    void reportUnwritable(const QString &fileName);

    // "Orvane Exports" in the Movies folder (the home folder when there is none), as a file URL.
    static QUrl defaultExportDir();

signals:
    void lastDirChanged();
    void libraryRootChanged();
    void showAtsc3Changed();
    void videoCodecChanged();
    void audioCodecChanged();
    void exportDirChanged();
    void browseModeChanged();
    // The preferences could not be written (a read-only file or folder); emitted once per run,
    // with a sentence for the user.
    void writeFailed(const QString &message);

private:
    void store(const QString &key, const QVariant &value);
    // Writes s out; the first failure of the run is logged and announced.
    void checkWritten(QSettings &s);

    bool m_warnedUnwritable = false;

    // Writes key only when value differs from what the getter answers now, then signals.
    template <typename T>
    void storeIfChanged(const QString &key, const T &value, const T &current,
                        void (Settings::*changed)());
};
