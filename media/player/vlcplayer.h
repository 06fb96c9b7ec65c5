#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdarg>
#include <functional>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;
struct libvlc_event_t;
class VideoSink;
struct vlc_log_t;
class VlcVideoItem;

// The audio track list as the user sees it, from libvlc's description entries ({id, name}): the
// entry that turns audio off (id -1) first, as it is, then the tracks in the order of the number
// in libvlc's name (a track without one keeps its place after them), each named by its language
// when libvlc gives one ("... - [English]"), otherwise "Track N" with N its place in this order.
// A language that two tracks share gets its track number after it. The order does not depend on
// the ids, which the stream reader may hand out anew after a pick.
QVariantList audioTrackEntries(const QVariantList &described);

// The player's time: a monotonic clock in milliseconds, and calls made once some time has passed.
// The player's own runs on the system's steady clock and Qt's timers; a test hands in one it steps
// by hand.
// Threads: used on the GUI thread only.
class PlayerClock
{
public:
    virtual ~PlayerClock() = default;
    virtual qint64 nowMs() const;
    // Runs call on context's thread after ms milliseconds, unless context is gone by then.
    virtual void callAfter(int ms, QObject *context, std::function<void()> call);
};

// The program's one media player over libvlc, with its state as properties.
// Threads: every member is used on the GUI thread only; libvlc's event callback touches no member
// and only posts the copied event values to the GUI thread; its log callback touches only
// m_audioFailed (atomic) and posts the rest.
// The scene gets it as a context property: the QML module "Ombrel" knows its type, QML cannot
// create one.
class VlcPlayer : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(qlonglong time READ time NOTIFY timeChanged)
    Q_PROPERTY(qlonglong length READ length NOTIFY lengthChanged)
    Q_PROPERTY(QVariantList audioTracks READ audioTracks NOTIFY audioTracksChanged)
    Q_PROPERTY(int currentAudioTrack READ currentAudioTrack WRITE setCurrentAudioTrack NOTIFY
                       currentAudioTrackChanged)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY subtitleTracksChanged)
    Q_PROPERTY(int currentSubtitleTrack READ currentSubtitleTrack WRITE setCurrentSubtitleTrack
                       NOTIFY currentSubtitleTrackChanged)
    Q_PROPERTY(QUrl currentMedia READ currentMedia NOTIFY currentMediaChanged)
    Q_PROPERTY(int aspectMode READ aspectMode WRITE setAspectMode NOTIFY aspectModeChanged)
    Q_PROPERTY(QVariantList aspectModes READ aspectModes CONSTANT)

public:
    explicit VlcPlayer(QObject *parent = nullptr);
    // extraArguments follow the player's own libvlc arguments (tests use them to pick a silent
    // audio output).
    explicit VlcPlayer(const QStringList &extraArguments, QObject *parent = nullptr);
    ~VlcPlayer() override;

    // How long after a relative seek the next one adds to its target rather than to the time
    // libvlc reports (which lags behind a seek), and how often the video track's aspect is asked
    // for again while libvlc does not know it yet.
    static constexpr int kSeekWindowMs = 1500;
    static constexpr int kAspectPollMs = 1000;
    // The clock for those two (not owned; nullptr = the system's). Set before playback starts.
    void setClock(PlayerClock *clock);

    bool playing() const { return m_playing; }
    int volume() const { return m_volume; }
    bool muted() const { return m_muted; }
    double position() const { return m_position; }
    qlonglong time() const { return m_time; }
    qlonglong length() const { return m_length; }
    QVariantList audioTracks() const { return m_audioTracks; }
    int currentAudioTrack() const { return m_currentAudioTrack; }
    QVariantList subtitleTracks() const { return m_subtitleTracks; }
    int currentSubtitleTrack() const { return m_currentSubtitleTrack; }
    QUrl currentMedia() const { return m_currentMedia; }
    int aspectMode() const { return m_aspectMode; }
    QVariantList aspectModes() const;

    void setVolume(int volume);
    void setMuted(bool muted);
    void setCurrentAudioTrack(int id);
    void setCurrentSubtitleTrack(int id);
    void setAspectMode(int mode);

    Q_INVOKABLE void open(const QUrl &url);
    Q_INVOKABLE void openAt(const QUrl &url, int startSeconds);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(double pos);
    Q_INVOKABLE void seekRelative(qlonglong deltaMs);

    void attachVideoItem(VideoSink *item);
    void detachVideoItem();
    // Looks for the display aspect and picture size of the current media's video track and hands
    // them to the item; polls again while libvlc does not know them yet.
    void resolveSourceAspect();

    // The display aspect a mode forces; 0.0 = none.
    static double forcedAspectFor(int mode);

signals:
    void playingChanged();
    void volumeChanged();
    void mutedChanged();
    void positionChanged();
    void timeChanged();
    void lengthChanged();
    void audioTracksChanged();
    void currentAudioTrackChanged();
    void subtitleTracksChanged();
    void currentSubtitleTrackChanged();
    void currentMediaChanged();
    void aspectModeChanged();
    void playbackEnded();
    // The media could not be played (libvlc's error, or an end before it ever played); the
    // player has let it go and its current media becomes empty right after.
    void playbackFailed(const QUrl &url);

private:
    static void onVlcEvent(const libvlc_event_t *event, void *data);
    static void onVlcLog(void *data, int level, const vlc_log_t *context, const char *format,
                         va_list args);
    void onAudioFailed();
    void init(const QStringList &extraArguments);
    void startMedia(libvlc_media_t *media, int startSeconds);
    void refreshAudioTracks();
    void refreshSubtitleTracks();
    void updatePlaying(bool playing);
    void updatePosition(double position);
    void updateTime(qint64 time);
    void updateLength(qint64 length);
    void updateAudioTrack(int id);
    void updateSubtitleTrack(int id);
    void updateCurrentMedia(const QUrl &url);
    void onEndReached();
    void onEncounteredError();
    void failMedia();
    void setEventsAttached(bool attached);
    void createPlayer();
    void releasePlayer();

    libvlc_instance_t *m_instance = nullptr;
    QList<QByteArray> m_arguments; // libvlc's, for each new instance
    libvlc_media_player_t *m_player = nullptr;
    VideoSink *m_videoItem = nullptr; // detaches itself before it goes
    int m_aspectMode = 0;
    bool m_aspectResolved = false;
    bool m_aspectPollPending = false;
    int m_aspectPollCount = 0;
    bool m_playing = false;
    int m_volume = 80;
    bool m_muted = false;
    double m_position = 0.0;
    qint64 m_time = 0;
    qint64 m_length = -1;
    qint64 m_seekTarget = -1;
    qint64 m_seekStartMs = -1; // when m_seekTarget was set, on m_clock; -1 = no seek
    PlayerClock *m_clock = nullptr;
    QVariantList m_audioTracks;
    int m_currentAudioTrack = -1;
    QVariantList m_subtitleTracks;
    int m_currentSubtitleTrack = -1;
    QUrl m_currentMedia;
    bool m_mediaShowedTime = false; // the current media reported a time past 0
    // Audio could not be opened (no sound device): this and every later media plays without it.
    std::atomic<bool> m_audioFailed{false};
    bool m_noAudio = false;
};
