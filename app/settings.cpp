#include "settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString moviesOrHome()
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return movies.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : movies;
}

QString normalisedVideoCodec(const QString &codec)
{
    return codec == QLatin1String("hevc") ? codec : QStringLiteral("h264");
}

QString normalisedAudioCodec(const QString &codec)
{
    return codec == QLatin1String("aac") ? codec : QStringLiteral("copy");
}

void store(const QString &key, const QVariant &value)
{
    QSettings().setValue(key, value);
}

} // namespace

Settings::Settings(QObject *parent) : QObject(parent) {}

QUrl Settings::lastDir() const
{
    QSettings s;
    if (s.contains(QStringLiteral("lastDir")))
        return s.value(QStringLiteral("lastDir")).toUrl();
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

void Settings::setLastDir(const QUrl &dir)
{
    if (dir == lastDir())
        return;
    store(QStringLiteral("lastDir"), dir);
    emit lastDirChanged();
}

QUrl Settings::libraryRoot() const
{
    return QSettings().value(QStringLiteral("libraryRoot")).toUrl();
}

void Settings::setLibraryRoot(const QUrl &root)
{
    if (root == libraryRoot())
        return;
    store(QStringLiteral("libraryRoot"), root);
    emit libraryRootChanged();
}

bool Settings::showAtsc3() const
{
    return QSettings().value(QStringLiteral("showAtsc3"), false).toBool();
}

void Settings::setShowAtsc3(bool show)
{
    if (show == showAtsc3())
        return;
    store(QStringLiteral("showAtsc3"), show);
    emit showAtsc3Changed();
}

QString Settings::videoCodec() const
{
    return normalisedVideoCodec(QSettings().value(QStringLiteral("videoCodec")).toString());
}

void Settings::setVideoCodec(const QString &codec)
{
    const QString value = normalisedVideoCodec(codec);
    if (value == videoCodec())
        return;
    store(QStringLiteral("videoCodec"), value);
    emit videoCodecChanged();
}

QString Settings::audioCodec() const
{
    return normalisedAudioCodec(QSettings().value(QStringLiteral("audioCodec")).toString());
}

void Settings::setAudioCodec(const QString &codec)
{
    const QString value = normalisedAudioCodec(codec);
    if (value == audioCodec())
        return;
    store(QStringLiteral("audioCodec"), value);
    emit audioCodecChanged();
}

QUrl Settings::exportDir() const
{
    QSettings s;
    if (s.contains(QStringLiteral("exportDir")))
        return s.value(QStringLiteral("exportDir")).toUrl();
    return defaultExportDir();
}

void Settings::setExportDir(const QUrl &dir)
{
    if (dir == exportDir())
        return;
    store(QStringLiteral("exportDir"), dir);
    emit exportDirChanged();
}

bool Settings::exportDirCustom() const
{
    return QSettings().contains(QStringLiteral("exportDir"));
}

QString Settings::lastSource() const
{
    return QSettings().value(QStringLiteral("lastSource"), QStringLiteral("local")).toString();
}

void Settings::setLastSource(const QString &sourceId)
{
    store(QStringLiteral("lastSource"), sourceId);
}

QString Settings::browseMode() const
{
    return QSettings().value(QStringLiteral("browseMode"), QStringLiteral("grid")).toString();
}

void Settings::setBrowseMode(const QString &mode)
{
    if (mode == browseMode())
        return;
    store(QStringLiteral("browseMode"), mode);
    emit browseModeChanged();
}

void Settings::resetExportDir()
{
    if (!exportDirCustom())
        return;
    QSettings().remove(QStringLiteral("exportDir"));
    emit exportDirChanged();
}

QUrl Settings::prepareDefaultLibraryDir() const
{
    const QString dir = moviesOrHome() + QStringLiteral("/Orvane Recordings");
    QDir().mkpath(dir);
    return QUrl::fromLocalFile(dir);
}

void Settings::discardIfEmpty(const QUrl &dir) const
{
    // rmdir refuses a folder that holds anything, and a missing folder is simply not there.
    QDir().rmdir(dir.toLocalFile());
}

QUrl Settings::defaultExportDir()
{
    return QUrl::fromLocalFile(moviesOrHome() + QStringLiteral("/Orvane Exports"));
}
