/*
 * Plays one media at a time through libvlc and mirrors its state into members whose change signals
 * the rest of the program follows. Opening a URL makes the libvlc instance and player if they are
 * missing, resets what belonged to the media before and starts playback. From then on libvlc's
 * threads report events, which are copied and queued to the GUI thread, where small update
 * functions store a value and signal it only when it changed. An end, an error or a stop releases
 * libvlc again, while volume, mute and the attached sink are kept here and applied to the next
 * player.
 */
#include "vlcplayer.h"

#include "platform.h"
#include "videosink.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <vlc/vlc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// setEventsAttached walks this one list both to attach and to detach, so the two stay matched. An
// event added here also needs a case in onVlcEvent, whose default branch drops it otherwise.
const libvlc_event_e kWatchedEvents[] = {
        libvlc_MediaPlayerPlaying,
        libvlc_MediaPlayerPaused,
        libvlc_MediaPlayerStopped,
        libvlc_MediaPlayerEndReached,
        libvlc_MediaPlayerPositionChanged,
        libvlc_MediaPlayerTimeChanged,
        libvlc_MediaPlayerLengthChanged,
        libvlc_MediaPlayerESAdded,
        libvlc_MediaPlayerESDeleted,
        libvlc_MediaPlayerESSelected,
        libvlc_MediaPlayerVout,
        libvlc_MediaPlayerEncounteredError,
};

// The most timed retries resolveSourceAspect makes for one media; startMedia sets the count back
// to 0.
const int kAspectPolls = 15;

// One clock shared by every player that was given none of its own. It is built at first use and
// lives until the program ends, so a pointer to it can be kept.
PlayerClock &systemClock()
{
    static PlayerClock clock;
    return clock;
}

// Takes over the list and releases it, so a caller can pass libvlc's result straight in and must
// not use it afterwards. A null list gives no entries.
QVariantList trackEntries(libvlc_track_description_t *list)
{
    QVariantList entries;
    for (libvlc_track_description_t *t = list; t; t = t->p_next) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), t->i_id);
        // libvlc's names are UTF-8 and may be null; a null name becomes an empty string.
        entry.insert(QStringLiteral("name"),
                     t->psz_name ? QString::fromUtf8(t->psz_name) : QString());
        entries.append(entry);
    }
    if (list)
        libvlc_track_description_list_release(list);
    return entries;
}

} // namespace

// Renames audio tracks by language and sorts them by the number in libvlc's name. "Track 2 -
// [German]", "Track 1 - [German]" and "Track 3 - [French]" come out as "German (Track 1)", "German
// (Track 2)" and "French": the second entry sorts first, and only the language that occurs twice
// needs its place added.
QVariantList audioTrackEntries(const QVariantList &described)
{
    struct Track
    {
        QVariantMap entry;
        int number; // from libvlc's name; INT_MAX when it has none
        int index; // place in libvlc's list
        QString language;
    };
    // Matches only a bracket pair that closes the name, with white space allowed after it;
    // brackets further forward stay part of the name.
    static const QRegularExpression languageAtEnd(QStringLiteral("\\[([^\\[\\]]*)\\]\\s*$"));
    static const QRegularExpression digits(QStringLiteral("\\d+"));

    QVariantList result;
    std::vector<Track> tracks;
    for (int i = 0; i < described.size(); ++i) {
        const QVariantMap entry = described.at(i).toMap();
        // A negative id is not a real track, like libvlc's entry for switching audio off with id
        // -1. It keeps its name and goes ahead of the sorted tracks.
        if (entry.value(QStringLiteral("id")).toInt() < 0) {
            result.append(entry);
            continue;
        }
        QString name = entry.value(QStringLiteral("name")).toString();
        QString language;
        const QRegularExpressionMatch lang = languageAtEnd.match(name);
        if (lang.hasMatch()) {
            language = lang.captured(1).trimmed();
            // The language is cut off before the number is searched for, so that digits inside the
            // brackets can't be taken for the track's number.
            name.truncate(lang.capturedStart());
        }
        bool ok = false;
        // Without digits the captured text is empty and the conversion fails, as it does for a
        // number too large for int. Both sort last through INT_MAX.
        int number = digits.match(name).captured(0).toInt(&ok);
        if (!ok || number < 0)
            number = INT_MAX;
        tracks.push_back({entry, number, i, language});
    }
    // The sort has to be stable: tracks with equal numbers, and all those without one, keep
    // libvlc's order among themselves.
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const Track &a, const Track &b) { return a.number < b.number; });
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track &t = tracks[i];
        // The place counts from 1 in the sorted order and is not libvlc's own number: tracks
        // numbered 4 and 7 are shown as 1 and 2.
        const QString place = QCoreApplication::translate("VlcPlayer", "Track %1").arg(i + 1);
        // The count includes the track itself, so more than 1 means another track has the same
        // language; "ger" and "GER" are the same. Tracks without a language match each other too,
        // but the test for an empty language below comes first.
        const bool shared = std::count_if(tracks.begin(), tracks.end(),
                                          [&t](const Track &o) {
                                              return o.language.compare(t.language,
                                                                        Qt::CaseInsensitive)
                                                      == 0;
                                          })
                > 1;
        // Only the name is replaced. The id stays libvlc's, which setCurrentAudioTrack hands back
        // to it.
        QVariantMap entry = t.entry;
        if (t.language.isEmpty())
            entry.insert(QStringLiteral("name"), place);
        else if (shared)
            entry.insert(QStringLiteral("name"), QStringLiteral("%1 (%2)").arg(t.language, place));
        else
            entry.insert(QStringLiteral("name"), t.language);
        result.append(entry);
    }
    return result;
}

// A steady clock doesn't jump when the system time is set. Its value has no meaning as a date;
// seekRelative uses only the difference between two readings.
qint64 PlayerClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The call runs in the thread of context and is dropped when context is destroyed first, so it may
// capture the object it passes as context.
void PlayerClock::callAfter(int ms, QObject *context, std::function<void()> call)
{
    QTimer::singleShot(ms, context, std::move(call));
}

VlcPlayer::VlcPlayer(QObject *parent)
    : QObject(parent)
{
    init({});
}

VlcPlayer::VlcPlayer(const QStringList &extraArguments, QObject *parent)
    : QObject(parent)
{
    init(extraArguments);
}

// Only collects the arguments; the byte arrays stay in m_arguments because createPlayer builds a
// new argument vector from them for every new instance.
void VlcPlayer::init(const QStringList &extraArguments)
{
    m_clock = &systemClock();
    QList<QByteArray> args = {
            "--no-video-title-show",
            "--no-snapshot-preview",
            "--sub-text-scale=80",
            "--freetype-outline-thickness=4",
            // By default the decoder runs one frame thread per core plus one, and libvlc's
            // picture pool and the threads' own contexts grow with them: at 1080p on 15 cores
            // some 40 MB more held while playing, for no frame more shown. Two threads decode a
            // 1080p broadcast with room to spare.
            "--avcodec-threads=2",
    };
#ifdef Q_OS_WIN
    // The Windows build ships libvlc's plugins beside the program; elsewhere libvlc finds the
    // system's plugins by itself (and no longer knows this option).
    args.append("--plugin-path="
                + QDir::toNativeSeparators(QCoreApplication::applicationDirPath()
                                           + QLatin1String("/plugins"))
                          .toLocal8Bit());
#endif
    for (const QString &extra : extraArguments)
        args.append(extra.toLocal8Bit());
    // libvlc starts with the first media: until then the program holds none of it.
    m_arguments = args;
}

// libvlc's threads call back with a pointer to this object, so they must be finished before its
// members go.
VlcPlayer::~VlcPlayer()
{
    releasePlayer();
}

// The clock is borrowed and must outlive its use here. Null puts the shared system clock back, so
// m_clock can be used without a check.
void VlcPlayer::setClock(PlayerClock *clock)
{
    m_clock = clock ? clock : &systemClock();
}

// libvlc's media player keeps its decoders' video and audio outputs (and their threads) alive
// after the media ends, for the next one, and its instance keeps every plugin the media loaded:
// some 170 MB after a 1080p recording. Nothing is watched between two recordings, so both are
// let go when the media ends or stops and made again for the next.
void VlcPlayer::createPlayer()
{
    // Opening a media over a playing one keeps the player, with its events and video callbacks
    // already set.
    if (m_player)
        return;
    // An instance can be left from an earlier call in which it was made but the player was not; it
    // is used again.
    if (!m_instance) {
        // The vector holds pointers into the byte arrays of m_arguments, so those must not change
        // before libvlc_new returns.
        std::vector<const char *> argv;
        for (const QByteArray &a : std::as_const(m_arguments))
            argv.push_back(a.constData());
        m_instance = libvlc_new(int(argv.size()), argv.data());
        if (!m_instance) {
            qWarning("VlcPlayer: libvlc_new() failed — check that the libvlc shared library and "
                     "plugins/ are next to the exe (or VLC_PLUGIN_PATH points at the right plugins/ "
                     "dir)");
            return;
        }
        libvlc_log_set(m_instance, &VlcPlayer::onVlcLog, this);
    }
    m_player = libvlc_media_player_new(m_instance);
    if (!m_player) {
        qWarning("VlcPlayer: libvlc_media_player_new() failed");
        return;
    }
    // A new player knows nothing of the one before: events, volume, mute and the sink's callbacks
    // are all set again here. This is also where a sink attached while there was no player gets
    // connected.
    setEventsAttached(true);
    libvlc_audio_set_volume(m_player, m_volume);
    libvlc_audio_set_mute(m_player, m_muted ? 1 : 0);
    if (m_videoItem) {
        const VideoSink::Callbacks c = m_videoItem->videoCallbacks();
        libvlc_video_set_callbacks(m_player, c.lock, c.unlock, c.display, c.opaque);
        libvlc_video_set_format_callbacks(m_player, c.format, c.cleanup);
    }
}

// Can be called with nothing to release, or with an instance that has no player. The player goes
// before the instance it was made from.
void VlcPlayer::releasePlayer()
{
    if (m_player) {
        // Detached before the stop, so the stop itself reports no event. Callers set the playing
        // state themselves for that reason. Events queued earlier can still arrive afterwards,
        // hence the checks of m_player in the handlers.
        setEventsAttached(false);
        // The stop ends the video output while the sink's callbacks are still in place; they are
        // taken away only after it.
        libvlc_media_player_stop(m_player);
        libvlc_video_set_callbacks(m_player, nullptr, nullptr, nullptr, nullptr);
        libvlc_video_set_format_callbacks(m_player, nullptr, nullptr);
        libvlc_media_player_release(m_player);
        m_player = nullptr;
    }
    if (!m_instance)
        return;
    // The instance holds every plugin loaded for the media (the decoders' libraries among them).
    libvlc_log_unset(m_instance);
    libvlc_release(m_instance);
    m_instance = nullptr;
    // The decoders' threads leave their freed buffers in malloc's arenas; hand them back.
    Platform::releaseFreedHeap();
}

// Needs a player. libvlc finds an attachment by event, function and data together, so both
// branches must pass the same three.
void VlcPlayer::setEventsAttached(bool attached)
{
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(m_player);
    for (libvlc_event_e type : kWatchedEvents) {
        if (attached)
            libvlc_event_attach(events, type, &VlcPlayer::onVlcEvent, this);
        else
            libvlc_event_detach(events, type, &VlcPlayer::onVlcEvent, this);
    }
}

// libvlc thread: libvlc's errors, written as its own logger writes them. The decoder asks for an
// audio output again with every block it decodes, so an output that cannot open its device (a
// machine without a sound device) would fill the log: the first such failure turns audio off
// instead, and the audio errors after it are dropped.
void VlcPlayer::onVlcLog(void *data, int level, const vlc_log_t *context, const char *format,
                         va_list args)
{
    // Errors are libvlc's highest level; debug output, notices and warnings end here.
    if (level < LIBVLC_ERROR)
        return;
    auto *self = static_cast<VlcPlayer *>(data);
    const char *module = nullptr;
    const char *file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    const char *objectType = nullptr;
    const char *header = nullptr;
    uintptr_t objectId = 0;
    libvlc_log_get_object(context, &objectType, &header, &objectId);
    // A longer message is cut to 511 characters and the closing zero.
    char text[512];
    // Formatting uses up an argument list, so it works on a copy and leaves the caller's as it
    // was.
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    // "module not functional" is an audio output that could not open its device; a stream's
    // own unplayable audio format fails before that and leaves audio on for the next media.
    const bool fromAudio = (objectType && std::strcmp(objectType, "audio output") == 0)
            || std::strstr(text, "failed to create audio output") != nullptr;
    const bool openFailed = fromAudio && std::strcmp(text, "module not functional") == 0;
    // The exchange returns the old value, so of several failures, even on different threads, only
    // the one that found false posts the call. It is queued because the track is switched on the
    // GUI thread.
    if (openFailed && !self->m_audioFailed.exchange(true))
        QMetaObject::invokeMethod(
                self, [self] { self->onAudioFailed(); }, Qt::QueuedConnection);
    // The flag is already set for the failure that turned audio off, so that one isn't printed
    // here either; onAudioFailed tells of it instead.
    if (fromAudio && self->m_audioFailed)
        return;
    std::fprintf(stderr, "[%016llx] %s %s error: %s\n", static_cast<unsigned long long>(objectId),
                 module ? module : "?", objectType ? objectType : "?", text);
}

// GUI thread: the media playing now drops its audio, and later media open without it.
void VlcPlayer::onAudioFailed()
{
    if (!m_noAudio)
        qInfo("VlcPlayer: no sound device could be opened; playing without sound");
    m_noAudio = true;
    // Track -1 means no audio. The player can be gone by the time this queued call runs.
    if (m_player)
        libvlc_audio_set_track(m_player, -1);
}

// libvlc thread: copy the values, touch nothing, post to the GUI thread.
void VlcPlayer::onVlcEvent(const libvlc_event_t *event, void *data)
{
    auto *self = static_cast<VlcPlayer *>(data);
    // Queued calls keep the order of the events from one thread and are dropped if this object is
    // destroyed first. The event belongs to libvlc and is valid only during the callback, so each
    // case copies out the numbers it needs.
    auto post = [self](auto &&fn) {
        QMetaObject::invokeMethod(self, std::forward<decltype(fn)>(fn), Qt::QueuedConnection);
    };
    switch (event->type) {
    case libvlc_MediaPlayerPlaying:
        post([self] { self->updatePlaying(true); });
        break;
    case libvlc_MediaPlayerPaused:
    case libvlc_MediaPlayerStopped:
        post([self] { self->updatePlaying(false); });
        break;
    case libvlc_MediaPlayerEndReached:
        post([self] { self->onEndReached(); });
        break;
    case libvlc_MediaPlayerPositionChanged: {
        const double pos = event->u.media_player_position_changed.new_position;
        post([self, pos] { self->updatePosition(pos); });
        break;
    }
    case libvlc_MediaPlayerTimeChanged: {
        const qint64 t = event->u.media_player_time_changed.new_time;
        post([self, t] { self->updateTime(t); });
        break;
    }
    case libvlc_MediaPlayerLengthChanged: {
        const qint64 l = event->u.media_player_length_changed.new_length;
        post([self, l] { self->updateLength(l); });
        break;
    }
    // A track that came or went only triggers a fresh reading of the whole list of its kind. A
    // video track is a chance to learn the aspect instead.
    case libvlc_MediaPlayerESAdded:
    case libvlc_MediaPlayerESDeleted: {
        const int type = event->u.media_player_es_changed.i_type;
        post([self, type] {
            if (type == libvlc_track_audio)
                self->refreshAudioTracks();
            else if (type == libvlc_track_text)
                self->refreshSubtitleTracks();
            else if (type == libvlc_track_video)
                self->resolveSourceAspect();
        });
        break;
    }
    case libvlc_MediaPlayerESSelected: {
        const int type = event->u.media_player_es_changed.i_type;
        const int id = event->u.media_player_es_changed.i_id;
        post([self, type, id] {
            if (type == libvlc_track_audio)
                self->updateAudioTrack(id);
            else if (type == libvlc_track_text)
                self->updateSubtitleTrack(id);
        });
        break;
    }
    case libvlc_MediaPlayerVout:
        post([self] { self->resolveSourceAspect(); });
        break;
    case libvlc_MediaPlayerEncounteredError:
        post([self] { self->onEncounteredError(); });
        break;
    default:
        break;
    }
}

// The id is the index in this list and the mode that setAspectMode and forcedAspectFor understand,
// so the order here must match the cases there. The names are translated at every call.
QVariantList VlcPlayer::aspectModes() const
{
    QVariantList modes;
    const char *names[] = {QT_TR_NOOP("Auto"), QT_TR_NOOP("16:9"), QT_TR_NOOP("4:3")};
    for (int i = 0; i < 3; ++i) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), i);
        entry.insert(QStringLiteral("name"), tr(names[i]));
        modes.append(entry);
    }
    return modes;
}

// 0.0 means that nothing is forced; mode 0 and any unknown mode give it.
double VlcPlayer::forcedAspectFor(int mode)
{
    switch (mode) {
    case 1:
        return 16.0 / 9.0;
    case 2:
        return 4.0 / 3.0;
    default:
        return 0.0;
    }
}

// Like the update functions below, it stores the value before it signals, so a slot that reads the
// property sees the new one, and a repeated report signals nothing.
void VlcPlayer::updatePlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged();
}

void VlcPlayer::updatePosition(double position)
{
    if (m_position == position)
        return;
    m_position = position;
    emit positionChanged();
}

void VlcPlayer::updateTime(qint64 time)
{
    // Remembered for onEndReached, which takes an end without any time shown and without a known
    // length for a failure. Only a time above 0 counts, so the reset to 0 in startMedia doesn't
    // set it.
    if (time > 0)
        m_mediaShowedTime = true;
    if (m_time == time)
        return;
    m_time = time;
    emit timeChanged();
}

void VlcPlayer::updateLength(qint64 length)
{
    if (m_length == length)
        return;
    m_length = length;
    emit lengthChanged();
}

void VlcPlayer::updateAudioTrack(int id)
{
    if (m_currentAudioTrack == id)
        return;
    m_currentAudioTrack = id;
    emit currentAudioTrackChanged();
}

void VlcPlayer::updateSubtitleTrack(int id)
{
    if (m_currentSubtitleTrack == id)
        return;
    m_currentSubtitleTrack = id;
    emit currentSubtitleTrackChanged();
}

// Opening the URL that is already current signals nothing. An empty URL stands for no media.
void VlcPlayer::updateCurrentMedia(const QUrl &url)
{
    if (m_currentMedia == url)
        return;
    m_currentMedia = url;
    emit currentMediaChanged();
}

void VlcPlayer::onEndReached()
{
    // A stale end of a media already stopped or replaced.
    if (!m_player || libvlc_media_player_get_state(m_player) != libvlc_Ended)
        return;
    // A media that ends without ever having shown a time never played: its files are missing
    // or unreadable (libvlc reports some of those as an end, not as an error).
    if (!m_mediaShowedTime && m_length <= 0) {
        failMedia();
        return;
    }
    // playbackEnded goes out while the ended media is still the current one. RecordingState
    // compares the two to store the recording as played from position 0; with the URL cleared
    // first, it would store the last time as a stop.
    updatePlaying(false);
    emit playbackEnded();
    updateCurrentMedia(QUrl());
    // A slot of currentMediaChanged may have opened the next media already. The player is then in
    // use again and must stay.
    if (m_currentMedia.isEmpty())
        releasePlayer();
}

void VlcPlayer::onEncounteredError()
{
    // A stale error of a media already replaced (libvlc reports the failed one as ended).
    if (!m_player)
        return;
    const libvlc_state_t state = libvlc_media_player_get_state(m_player);
    // After a replacement the state is that of the new media, so a late error doesn't bring that
    // one down.
    if (state != libvlc_Error && state != libvlc_Ended)
        return;
    failMedia();
}

// Releases libvlc, then signals the failure while the failed URL is still current, and clears it
// last.
void VlcPlayer::failMedia()
{
    // A copy, because slots get it by reference and may change m_currentMedia while they run.
    const QUrl failed = m_currentMedia;
    qWarning().noquote() << "VlcPlayer: could not play" << failed.toDisplayString();
    releasePlayer();
    updatePlaying(false);
    m_seekTarget = -1;
    m_seekStartMs = -1;
    emit playbackFailed(failed);
    updateCurrentMedia(QUrl());
}

// Values outside 0 to 100 are clamped before the comparison: 150 at a volume of 100 changes and
// signals nothing. Without a player the value is only kept, for createPlayer to apply.
void VlcPlayer::setVolume(int volume)
{
    volume = std::clamp(volume, 0, 100);
    if (volume == m_volume)
        return;
    m_volume = volume;
    if (m_player)
        libvlc_audio_set_volume(m_player, m_volume);
    emit volumeChanged();
}

void VlcPlayer::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    if (m_player)
        libvlc_audio_set_mute(m_player, m_muted ? 1 : 0);
    emit mutedChanged();
}

// The new id is stored only once libvlc has accepted it, so the property keeps naming the track in
// use after a refusal.
void VlcPlayer::setCurrentAudioTrack(int id)
{
    if (!m_player)
        return;
    if (libvlc_audio_set_track(m_player, id) != 0) {
        qWarning("VlcPlayer: libvlc_audio_set_track(%d) failed", id);
        return;
    }
    updateAudioTrack(id);
}

void VlcPlayer::setCurrentSubtitleTrack(int id)
{
    if (!m_player)
        return;
    if (libvlc_video_set_spu(m_player, id) != 0) {
        qWarning("VlcPlayer: libvlc_video_set_spu(%d) failed", id);
        return;
    }
    updateSubtitleTrack(id);
}

// The choice holds for the current media only; startMedia goes back to Auto.
void VlcPlayer::setAspectMode(int mode)
{
    if (mode == m_aspectMode)
        return;
    m_aspectMode = mode;
    if (m_videoItem)
        m_videoItem->setForcedAspect(forcedAspectFor(mode));
    emit aspectModeChanged();
}

void VlcPlayer::open(const QUrl &url)
{
    openAt(url, 0);
}

void VlcPlayer::openAt(const QUrl &url, int startSeconds)
{
    // An invalid URL is ignored and what plays now goes on.
    if (!url.isValid())
        return;
    createPlayer();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (m_player && !path.isEmpty()) {
            const QByteArray native =
                    QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toLocal8Bit();
            libvlc_media_t *media = libvlc_media_new_path(m_instance, native.constData());
            if (!media)
                qWarning("VlcPlayer: libvlc_media_new_path() failed for %s",
                         path.toUtf8().constData());
            else
                startMedia(media, startSeconds);
        }
    } else {
        // libvlc's locations are URLs, so special characters stay percent-encoded; a local file
        // goes in as a plain path above.
        const QByteArray location = url.toString(QUrl::FullyEncoded).toUtf8();
        if (m_player && !location.isEmpty()) {
            libvlc_media_t *media = libvlc_media_new_location(m_instance, location.constData());
            if (!media)
                qWarning("VlcPlayer: libvlc_media_new_location() failed for %s",
                         location.constData());
            else
                startMedia(media, startSeconds);
        }
    }
    // Comes after startMedia has reset the time to 0. RecordingState relies on this order: a time
    // above 0 seen while its media is current belongs to that media.
    updateCurrentMedia(url);
}

// Takes over the caller's reference to media. The options have to be added before the player
// starts it.
void VlcPlayer::startMedia(libvlc_media_t *media, int startSeconds)
{
    libvlc_media_add_option(media, ":network-caching=1500");
    if (m_noAudio)
        libvlc_media_add_option(media, ":no-audio");
    if (startSeconds > 0)
        libvlc_media_add_option(
                media, QByteArray(":start-time=" + QByteArray::number(startSeconds)).constData());
    libvlc_media_player_set_media(m_player, media);
    // The player holds its own reference by now, so this one can go.
    libvlc_media_release(media);

    // The lists are emptied at once, so no track of the media before can be chosen; libvlc's
    // events for added tracks fill them again.
    if (!m_audioTracks.isEmpty()) {
        m_audioTracks.clear();
        emit audioTracksChanged();
    }
    updateAudioTrack(-1);
    if (!m_subtitleTracks.isEmpty()) {
        m_subtitleTracks.clear();
        emit subtitleTracksChanged();
    }
    updateSubtitleTrack(-1);
    // Zero means not known, which keeps the sink from showing the new media in the shape of the
    // old one until resolveSourceAspect has an answer.
    if (m_videoItem) {
        m_videoItem->setSourceAspect(0.0);
        m_videoItem->setVisibleSize(QSize());
    }
    if (m_aspectMode != 0) {
        m_aspectMode = 0;
        emit aspectModeChanged();
    }
    if (m_videoItem)
        m_videoItem->setForcedAspect(0.0);
    // Lets the search for the aspect start afresh. m_aspectPollPending is left alone: a poll still
    // waiting from the media before will run for this one, and no second timer starts beside it.
    m_aspectResolved = false;
    m_aspectPollCount = 0;

    libvlc_audio_set_volume(m_player, m_volume);
    libvlc_audio_set_mute(m_player, m_muted ? 1 : 0);

    updatePosition(0.0);
    updateTime(0);
    // -1 stands for a length not known yet.
    updateLength(-1);
    m_mediaShowedTime = false;
    m_seekTarget = -1;
    m_seekStartMs = -1;

    // Success only means that playback was started; a media that can't be opened is reported later
    // through an event.
    if (libvlc_media_player_play(m_player) != 0)
        qWarning("VlcPlayer: libvlc_media_player_play() failed");
}

// The events are detached before libvlc stops, so the playing state is set by hand. Time and
// position keep their last values until the next media starts.
void VlcPlayer::stop()
{
    releasePlayer();
    updatePlaying(false);
    m_seekTarget = -1;
    m_seekStartMs = -1;
    updateCurrentMedia(QUrl());
}

void VlcPlayer::toggle()
{
    if (!m_player)
        return;
    // Asks libvlc itself, since m_playing follows only through queued events and can lag behind.
    // While a media is opening the call does nothing.
    switch (libvlc_media_player_get_state(m_player)) {
    case libvlc_Playing:
        libvlc_media_player_pause(m_player);
        break;
    case libvlc_Paused:
    case libvlc_Stopped:
    case libvlc_Ended:
        libvlc_media_player_play(m_player);
        break;
    default:
        break;
    }
}

void VlcPlayer::pause()
{
    if (m_player && libvlc_media_player_get_state(m_player) == libvlc_Playing)
        libvlc_media_player_set_pause(m_player, 1);
}

// pos is a fraction of the whole length, clamped to 0 through 1.
void VlcPlayer::seek(double pos)
{
    if (!m_instance && !m_arguments.isEmpty()) {
        // Between two media libvlc is let go; the slider still moves where it was put.
        updatePosition(std::clamp(pos, 0.0, 1.0));
        return;
    }
    if (!m_player)
        return;
    pos = std::clamp(pos, 0.0, 1.0);
    libvlc_media_player_set_position(m_player, float(pos));
    updatePosition(pos);
    if (m_length > 0) {
        // With a length of 3,600,000 ms, a pos of 0.25 gives 900,000 ms. seekRelative continues
        // from this target while libvlc may still report the time before the seek.
        m_seekTarget = qint64(m_length * pos);
        m_seekStartMs = m_clock->nowMs();
        // Paused, libvlc reports no new time until playback resumes; playing, its reports
        // follow the seek on their own.
        if (!m_playing)
            updateTime(m_seekTarget);
    }
}

// Moves by deltaMs, backwards when negative. Without a known length there is no end to clamp to,
// and the call is ignored.
void VlcPlayer::seekRelative(qlonglong deltaMs)
{
    if (!m_player)
        return;
    const qint64 length = libvlc_media_player_get_length(m_player);
    if (length <= 0)
        return;
    qint64 base;
    // Quick steps add up: from 60,000 ms two steps of 10,000 inside the window lead to 70,000 and
    // then 80,000, even if libvlc still reports 60,000. Each step starts the window again; after
    // it, libvlc's own time is the base.
    if (m_seekTarget >= 0 && m_seekStartMs >= 0 && m_clock->nowMs() - m_seekStartMs < kSeekWindowMs) {
        base = m_seekTarget;
    } else {
        base = libvlc_media_player_get_time(m_player);
        if (base < 0)
            return;
    }
    // A step past either end stops there: 5,000 ms minus 10,000 gives 0.
    const qint64 target = std::clamp<qint64>(base + deltaMs, 0, length);
    libvlc_media_player_set_time(m_player, target);
    m_seekTarget = target;
    m_seekStartMs = m_clock->nowMs();
    // As in seek, a paused player reports no new time, so the shown values are moved here.
    if (!m_playing) {
        updateTime(target);
        updatePosition(double(target) / double(length));
    }
}

void VlcPlayer::refreshAudioTracks()
{
    if (!m_player)
        return;
    const QVariantList tracks = audioTrackEntries(
            trackEntries(libvlc_audio_get_track_description(m_player)));
    if (tracks != m_audioTracks) {
        m_audioTracks = tracks;
        emit audioTracksChanged();
    }
    // The selection is read again even when the list is the same, since it can change by itself.
    updateAudioTrack(libvlc_audio_get_track(m_player));
}

void VlcPlayer::refreshSubtitleTracks()
{
    if (!m_player)
        return;
    const QVariantList tracks = trackEntries(libvlc_video_get_spu_description(m_player));
    if (tracks != m_subtitleTracks) {
        m_subtitleTracks = tracks;
        emit subtitleTracksChanged();
    }
    updateSubtitleTrack(libvlc_video_get_spu(m_player));
}

// Runs on video events and on its own timer until the media's video track has a size, then hands
// size and aspect to the sink once per media.
void VlcPlayer::resolveSourceAspect()
{
    if (!m_player || !m_videoItem || m_aspectResolved)
        return;
    // This returns a reference of our own, which is released below on every path that got one.
    libvlc_media_t *media = libvlc_media_player_get_media(m_player);
    if (!media)
        return;
    double aspect = 0.0;
    unsigned width = 0, height = 0, sarNum = 0, sarDen = 0;
    libvlc_media_track_t **tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    // The first video track with both sizes decides. Its numbers are copied out, as the list is
    // released before they are used.
    for (unsigned i = 0; i < count; ++i) {
        const libvlc_media_track_t *t = tracks[i];
        if (t->i_type != libvlc_track_video || !t->video || !t->video->i_width || !t->video->i_height)
            continue;
        width = t->video->i_width;
        height = t->video->i_height;
        sarNum = t->video->i_sar_num;
        sarDen = t->video->i_sar_den;
        // The pixels' own shape counts too: 720 x 576 is 1.25, and with a pixel ratio of 64:45 it
        // becomes 1.7778, which is 16:9.
        aspect = double(width) / height;
        if (sarNum && sarDen)
            aspect *= double(sarNum) / sarDen;
        break;
    }
    if (tracks)
        libvlc_media_tracks_release(tracks, count);
    libvlc_media_release(media);

    if (aspect > 0) {
        m_aspectResolved = true;
        m_videoItem->setVisibleSize(QSize(int(width), int(height)));
        m_videoItem->setSourceAspect(aspect);
        qInfo("VlcPlayer: video aspect %ux%u SAR %u:%u -> %.4f", width, height, sarNum, sarDen,
              aspect);
        return;
    }
    // One timer at a time: events that arrive while a poll is waiting neither start another nor
    // use up a try.
    if (m_aspectPollPending)
        return;
    if (m_aspectPollCount < kAspectPolls) {
        m_aspectPollPending = true;
        ++m_aspectPollCount;
        m_clock->callAfter(kAspectPollMs, this, [this] {
            // Cleared first, because the call below may need to set up the next poll.
            m_aspectPollPending = false;
            resolveSourceAspect();
        });
        return;
    }
    // Giving up also counts as resolved, so later events for this media don't begin again. The
    // sink keeps the 0.0 it was given.
    m_aspectResolved = true;
    qInfo("VlcPlayer: video aspect unresolved after %d polls; using pixel ratio (manual override "
          "available)",
          kAspectPolls);
}

// The sink is borrowed. Null is ignored, since letting go of a sink takes the stop in
// detachVideoItem. Without a player the callbacks wait for createPlayer.
void VlcPlayer::attachVideoItem(VideoSink *item)
{
    if (!item)
        return;
    m_videoItem = item;
    if (m_player) {
        const VideoSink::Callbacks c = item->videoCallbacks();
        libvlc_video_set_callbacks(m_player, c.lock, c.unlock, c.display, c.opaque);
        libvlc_video_set_format_callbacks(m_player, c.format, c.cleanup);
    }
    item->setForcedAspect(forcedAspectFor(m_aspectMode));
    item->setSourceAspect(0.0);
}

void VlcPlayer::detachVideoItem()
{
    m_videoItem = nullptr;
    if (!m_player)
        return;
    // Playback is stopped before the callbacks are removed, so that libvlc's video thread is done
    // with the sink when this returns and the sink can be destroyed. The player itself stays,
    // without a picture target.
    libvlc_media_player_stop(m_player);
    libvlc_video_set_callbacks(m_player, nullptr, nullptr, nullptr, nullptr);
    libvlc_video_set_format_callbacks(m_player, nullptr, nullptr);
}
