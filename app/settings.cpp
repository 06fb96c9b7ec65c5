#include "settings.h"

#include <QDebug>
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
    // Only the exact text "hevc" passes: an absent key (read as an empty string), "HEVC" and "vp9"
    // all become "h264".
    return codec == QLatin1String("hevc") ? codec : QStringLiteral("h264");
}

QString normalisedAudioCodec(const QString &codec)
{
    return codec == QLatin1String("aac") ? codec : QStringLiteral("copy");
}

} // namespace

Settings::Settings(QObject *parent)
    : QObject(parent)
{ }

void Settings::store(const QString &key, const QVariant &value)
{
    QSettings s;
    s.setValue(key, value);
    checkWritten(s);
}

void Settings::checkWritten(QSettings &s)
{
    // setValue and remove may so far have changed only memory; sync forces the write, so that
    // status() can show whether the file refused it.
    s.sync();
    if (s.status() == QSettings::AccessError)
        reportUnwritable(s.fileName());
}

void Settings::reportUnwritable(const QString &fileName)
{
    if (m_warnedUnwritable)
        return;
    m_warnedUnwritable = true;
    qWarning().noquote() << "Settings: cannot write the preferences to" << fileName
                         << "- changes last only until Ombrel ends";
    const QString message = tr("Your preferences can't be saved, so changes last only until "
                               "Ombrel closes. Check that you may write to %1.")
                                    .arg(QDir::toNativeSeparators(fileName));
    // From the event loop: a failure during start-up still reaches the scene once it is up.
    QMetaObject::invokeMethod(
            this, [this, message] { emit writeFailed(message); }, Qt::QueuedConnection);
}

template <typename T>
void Settings::storeIfChanged(const QString &key, const T &value, const T &current,
                              void (Settings::*changed)())
{
    if (value == current)
        return;
    store(key, value);
    // Signalled after the write, so a slot that calls the getter reads the new value.
    emit(this->*changed)();
}

QUrl Settings::lastDir() const
{
    QSettings s;
    // contains tells an absent key from a stored empty URL, which is returned as it is.
    if (s.contains(QStringLiteral("lastDir")))
        return s.value(QStringLiteral("lastDir")).toUrl();
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

void Settings::setLastDir(const QUrl &dir)
{
    storeIfChanged(QStringLiteral("lastDir"), dir, lastDir(), &Settings::lastDirChanged);
}

QUrl Settings::libraryRoot() const
{
    return QSettings().value(QStringLiteral("libraryRoot")).toUrl();
}

void Settings::setLibraryRoot(const QUrl &root)
{
    storeIfChanged(QStringLiteral("libraryRoot"), root, libraryRoot(), &Settings::libraryRootChanged);
}

bool Settings::showAtsc3() const
{
    return QSettings().value(QStringLiteral("showAtsc3"), false).toBool();
}

void Settings::setShowAtsc3(bool show)
{
    storeIfChanged(QStringLiteral("showAtsc3"), show, showAtsc3(), &Settings::showAtsc3Changed);
}

QString Settings::videoCodec() const
{
    return normalisedVideoCodec(QSettings().value(QStringLiteral("videoCodec")).toString());
}

void Settings::setVideoCodec(const QString &codec)
{
    // Normalised before the comparison: with nothing stored, "vp9" becomes "h264", equals the
    // getter's answer and is neither written nor signalled.
    storeIfChanged(QStringLiteral("videoCodec"), normalisedVideoCodec(codec), videoCodec(),
                   &Settings::videoCodecChanged);
}

QString Settings::audioCodec() const
{
    return normalisedAudioCodec(QSettings().value(QStringLiteral("audioCodec")).toString());
}

void Settings::setAudioCodec(const QString &codec)
{
    storeIfChanged(QStringLiteral("audioCodec"), normalisedAudioCodec(codec), audioCodec(),
                   &Settings::audioCodecChanged);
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
    // Choosing the default folder while no key is stored changes nothing, so exportDirCustom stays
    // false. Choosing it after another folder was stored writes it like any other, and
    // exportDirCustom stays true until resetExportDir.
    storeIfChanged(QStringLiteral("exportDir"), dir, exportDir(), &Settings::exportDirChanged);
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
    storeIfChanged(QStringLiteral("browseMode"), mode, browseMode(), &Settings::browseModeChanged);
}

void Settings::resetExportDir()
{
    if (!exportDirCustom())
        return;
    QSettings s;
    s.remove(QStringLiteral("exportDir"));
    checkWritten(s);
    // Both exportDir and exportDirCustom notify through this signal; the key is gone by now, so
    // they answer with the default folder and false.
    emit exportDirChanged();
}

QUrl Settings::prepareDefaultLibraryDir() const
{
    const QString dir = moviesOrHome() + QStringLiteral("/Orvane Recordings");
    // mkpath also creates missing parents and accepts a folder that already exists, so repeated
    // calls do no harm. Nothing is stored as libraryRoot here.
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
