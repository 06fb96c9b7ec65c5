// The player and its video item with real libvlc, playing a generated recording into an
// offscreen window.

#include "mediafixtures.h"
#include "playlistgenerator.h"
#include "vlcplayer.h"
#include "vlcvideoitem.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace fixtures;

namespace {

const QStringList kTestArgs{QStringLiteral("--aout=dummy")};

bool isDark(QRgb c)
{
    return qRed(c) < 24 && qGreen(c) < 24 && qBlue(c) < 24;
}

// First and last rows and columns of the image that are not all dark.
QRect litArea(const QImage &img)
{
    int top = -1, bottom = -1, left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (isDark(img.pixel(x, y)))
                continue;
            if (top < 0)
                top = y;
            bottom = y;
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A format proposal laid out as libvlc 3 hands it to the format callback: the members of its
// video format from the width on (buffer width and height, x and y offset, picture width and
// height).
// The player's clock, stepped by the test: time stands still until advance(), which runs the
// calls that have come due.
class StepClock : public PlayerClock
{
public:
    qint64 nowMs() const override { return m_now; }
    void callAfter(int ms, QObject *context, std::function<void()> call) override
    {
        m_calls.append({m_now + ms, context, std::move(call)});
    }
    void advance(int ms)
    {
        m_now += ms;
        const QList<Call> calls = std::exchange(m_calls, {});
        for (const Call &c : calls) {
            if (c.due > m_now)
                m_calls.append(c);
            else if (c.context)
                c.call();
        }
    }
    int pendingCalls() const { return int(m_calls.size()); }

private:
    struct Call
    {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    qint64 m_now = 0;
    QList<Call> m_calls;
};

struct Proposal
{
    Proposal(unsigned width, unsigned height, unsigned pictureWidth = 0, unsigned pictureHeight = 0,
             unsigned yOffset = 0)
        : fields{width, height, 0, yOffset, pictureWidth, pictureHeight}
    { }
    unsigned *width() { return &fields[0]; }
    unsigned *height() { return &fields[1]; }
    unsigned fields[6];
};

// Drives the item's video callbacks as libvlc's video thread does, without libvlc.
struct FakeVout
{
    explicit FakeVout(VlcVideoItem *item, unsigned width = 64, unsigned height = 36)
        : item(item)
    {
        void *opaque = item;
        char chroma[5] = "I420";
        unsigned pitches[3] = {}, lines[3] = {};
        Proposal proposal(width, height);
        ok = VlcVideoItem::formatCallback(&opaque, chroma, proposal.width(), proposal.height(),
                                          pitches, lines)
                == 1;
        this->width = *proposal.width();
        this->height = *proposal.height();
    }
    // Locks a picture and fills it with one colour; the handle goes to display() or release().
    void *write(QRgb colour)
    {
        void *planes[3] = {};
        void *picture = VlcVideoItem::lockCallback(item, planes);
        lastPlane = planes[0];
        auto *pixels = static_cast<quint32 *>(planes[0]);
        std::fill(pixels, pixels + size_t(width) * height, quint32(colour));
        return picture;
    }
    void display(void *picture)
    {
        VlcVideoItem::displayCallback(item, picture);
        release(picture);
    }
    void release(void *picture)
    {
        void *planes[3] = {lastPlane};
        VlcVideoItem::unlockCallback(item, picture, planes);
    }

    VlcVideoItem *item;
    unsigned width = 0, height = 0;
    bool ok = false;
    void *lastPlane = nullptr;
};

// The colour in the middle of the window, and whether an area is all of one colour.
QRgb centre(const QImage &img)
{
    return img.pixel(img.width() / 2, img.height() / 2);
}

bool uniform(const QImage &img, const QRect &area)
{
    const QRgb c = img.pixel(area.center());
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3)
            if (img.pixel(x, y) != c)
                return false;
    return true;
}

} // namespace

class TestVlcPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void letterbox_data();
    void letterbox();
    void proposedPicture_data();
    void proposedPicture();
    void pictureForBuffer_data();
    void pictureForBuffer();
    void formatUsesPictureSize();
    void formatRefusesSizes_data();
    void formatRefusesSizes();
    void showsOnlyDisplayedPictures();
    void picturesNeverTear();
    void volume_data();
    void volume();
    void seekWithoutMedia();
    void audioTrackNames_data();
    void audioTrackNames();
    void openRules();
    void qmlBinding();

    void playsIntoItem();
    void audioTracks();
    void seeking();
    void seekingWhilePaused();
    void newMediaResets();
    void resolutionChangeMidStream();
    void endOfStream();
    void unplayableMedia_data();
    void unplayableMedia();
    void noSoundDevice();

private:
    bool startPlaying();

    QTemporaryDir m_dir;
    QUrl m_master;
    QUrl m_secondMaster;
    std::unique_ptr<VlcPlayer> m_player;
    StepClock m_clock; // the player's clock in the tests that hand it in
    std::unique_ptr<QQuickWindow> m_window;
    VlcVideoItem *m_item = nullptr;
};

void TestVlcPlayer::initTestCase()
{
    // 30 s at 640x360 with two audio tracks, and a short 4:3 one.
    const QString first = m_dir.filePath("first");
    const QString second = m_dir.filePath("second");
    QVERIFY(!makeRecording(first, {"--length", "30", "--size", "640x360", "--audio-tracks", "2"})
                     .isEmpty());
    QVERIFY(!makeRecording(second, {"--length", "4", "--size", "320x240"}).isEmpty());
    for (const QString &f : {first, second}) {
        const PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(f);
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    m_master = QUrl::fromLocalFile(first + "/master.m3u8");
    m_secondMaster = QUrl::fromLocalFile(second + "/master.m3u8");
}

void TestVlcPlayer::init()
{
    m_clock = StepClock();
    m_player = std::make_unique<VlcPlayer>(kTestArgs);
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(800, 600);
    m_window->setColor(Qt::black);
    m_item = new VlcVideoItem(m_window->contentItem());
    m_item->setSize(QSizeF(800, 600));
    m_window->show();
}

void TestVlcPlayer::cleanup()
{
    m_player.reset();
    m_window.reset();
    m_item = nullptr;
}

bool TestVlcPlayer::startPlaying()
{
    QSignalSpy firstFrame(m_item, &VlcVideoItem::firstFrameReceived);
    m_item->setPlayer(m_player.get());
    m_player->open(m_master);
    return firstFrame.wait(10000) && QTest::qWaitFor([&] { return m_player->length() > 0; }, 5000);
}

void TestVlcPlayer::letterbox_data()
{
    QTest::addColumn<QSizeF>("item");
    QTest::addColumn<double>("forced");
    QTest::addColumn<double>("source");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("forced 16:9 in a square") << QSizeF(1000, 1000) << 16.0 / 9 << 4.0 / 3
                                             << QSize(640, 480) << QRectF(0, 218.75, 1000, 562.5);
    QTest::newRow("forced 4:3 in 16:9") << QSizeF(1600, 900) << 4.0 / 3 << 16.0 / 9
                                        << QSize(1920, 1080) << QRectF(200, 0, 1200, 900);
    QTest::newRow("frame ratio 720x480")
            << QSizeF(1280, 720) << 0.0 << 0.0 << QSize(720, 480) << QRectF(100, 0, 1080, 720);
    QTest::newRow("source over frame")
            << QSizeF(1280, 720) << 0.0 << 16.0 / 9 << QSize(720, 480) << QRectF(0, 0, 1280, 720);
    QTest::newRow("equal fills") << QSizeF(400, 300) << 0.0 << 4.0 / 3 << QSize(10, 10)
                                 << QRectF(0, 0, 400, 300);
}

void TestVlcPlayer::letterbox()
{
    QFETCH(QSizeF, item);
    QFETCH(double, forced);
    QFETCH(double, source);
    QFETCH(QSize, frame);
    QFETCH(QRectF, expected);
    const QRectF r = videoTargetRect(item, forced, source, frame);
    QVERIFY2(qAbs(r.x() - expected.x()) < 1e-6 && qAbs(r.y() - expected.y()) < 1e-6
                     && qAbs(r.width() - expected.width()) < 1e-6
                     && qAbs(r.height() - expected.height()) < 1e-6,
             qPrintable(
                     QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
}

void TestVlcPlayer::proposedPicture_data()
{
    QTest::addColumn<QList<unsigned>>("format");
    QTest::addColumn<QSize>("picture");
    // buffer width, height, x offset, y offset, picture width, height
    QTest::newRow("1080 lines in 1090")
            << QList<unsigned>{1920, 1090, 0, 0, 1920, 1080} << QSize(1920, 1080);
    QTest::newRow("720 lines in 738")
            << QList<unsigned>{1280, 738, 0, 0, 1280, 720} << QSize(1280, 720);
    QTest::newRow("no padding") << QList<unsigned>{720, 480, 0, 0, 720, 480} << QSize(720, 480);
    QTest::newRow("picture not known") << QList<unsigned>{1920, 1090, 0, 0, 0, 0} << QSize();
    QTest::newRow("picture beyond the buffer")
            << QList<unsigned>{1920, 1080, 0, 0, 1920, 1090} << QSize();
    QTest::newRow("far more padding than a decoder's")
            << QList<unsigned>{1920, 1200, 0, 0, 1920, 1080} << QSize();
    QTest::newRow("picture off the corner")
            << QList<unsigned>{1920, 1090, 0, 8, 1920, 1080} << QSize();
}

void TestVlcPlayer::proposedPicture()
{
    QFETCH(QList<unsigned>, format);
    QFETCH(QSize, picture);
    Proposal proposal(format[0], format[1], format[4], format[5], format[3]);
    proposal.fields[2] = format[2];
    QCOMPARE(proposedPictureSize(proposal.width(), proposal.height()), picture);

    // Width and height that are not the two members of one format are never read past.
    unsigned width[6] = {format[0], 0, 0, 0, format[4], format[5]};
    unsigned height[6] = {format[1], 0, 0, format[4], format[5], 0};
    QCOMPARE(proposedPictureSize(width, height), QSize());
}

void TestVlcPlayer::pictureForBuffer_data()
{
    QTest::addColumn<QSize>("track");
    QTest::addColumn<QList<unsigned>>("proposal");
    QTest::addColumn<QSize>("picture");
    // buffer width, height, picture width, height as the proposal shows them
    QTest::newRow("the track's size comes first")
            << QSize(1440, 1080) << QList<unsigned>{1440, 1088, 1436, 1080} << QSize(1440, 1080);
    QTest::newRow("no track size yet: the proposal's picture")
            << QSize() << QList<unsigned>{1920, 1090, 1920, 1080} << QSize(1920, 1080);
    QTest::newRow("a track size from before a change of resolution")
            << QSize(1920, 1080) << QList<unsigned>{1280, 738, 1280, 720} << QSize(1280, 720);
    QTest::newRow("neither: libvlc's buffer stays")
            << QSize(1920, 1080) << QList<unsigned>{1280, 738, 0, 0} << QSize();
}

void TestVlcPlayer::pictureForBuffer()
{
    QFETCH(QSize, track);
    QFETCH(QList<unsigned>, proposal);
    QFETCH(QSize, picture);
    Proposal format(proposal[0], proposal[1], proposal[2], proposal[3]);
    QCOMPARE(pictureSizeForBuffer(track, format.width(), format.height()), picture);
}

void TestVlcPlayer::formatUsesPictureSize()
{
    // libvlc proposes the decoder's padded buffer (386 lines for a 360-line H.264 picture); a
    // buffer of the picture's size keeps libvlc from resampling the picture into the padding.
    VlcVideoItem item;
    void *opaque = &item;
    char chroma[5] = "I420";
    unsigned pitches[3] = {}, lines[3] = {};
    Proposal proposal(640, 386, 640, 360);
    QCOMPARE(VlcVideoItem::formatCallback(&opaque, chroma, proposal.width(), proposal.height(),
                                          pitches, lines),
             1u);
    QCOMPARE(QByteArray(chroma, 4), QByteArray("RV32"));
    QCOMPARE(*proposal.width(), 640u);
    QCOMPARE(*proposal.height(), 360u);
    QCOMPARE(pitches[0], 640u * 4);
    QCOMPARE(lines[0], 360u);
    QCOMPARE(item.frameSize(), QSize(640, 360));

    // A proposal that does not show the picture: the buffer is libvlc's until the track's size
    // is known, then the track's.
    unsigned width[1] = {640}, height[1] = {386};
    QCOMPARE(VlcVideoItem::formatCallback(&opaque, chroma, width, height, pitches, lines), 1u);
    QCOMPARE(item.frameSize(), QSize(640, 386));
    item.setVisibleSize(QSize(640, 360));
    height[0] = 386;
    QCOMPARE(VlcVideoItem::formatCallback(&opaque, chroma, width, height, pitches, lines), 1u);
    QCOMPARE(width[0], 640u);
    QCOMPARE(height[0], 360u);
    QCOMPARE(lines[0], 360u);

    // A track size left from before a change of resolution does not shape the new buffer.
    item.setVisibleSize(QSize(1920, 1080));
    width[0] = 1280;
    height[0] = 738;
    QCOMPARE(VlcVideoItem::formatCallback(&opaque, chroma, width, height, pitches, lines), 1u);
    QCOMPARE(item.frameSize(), QSize(1280, 738));
    VlcVideoItem::cleanupCallback(&item);
    QCOMPARE(item.frameSize(), QSize(0, 0));
}

void TestVlcPlayer::formatRefusesSizes_data()
{
    QTest::addColumn<unsigned>("width");
    QTest::addColumn<unsigned>("height");
    QTest::newRow("no width") << 0u << 360u;
    QTest::newRow("no height") << 640u << 0u;
    QTest::newRow("beyond an image") << 0x80000000u << 2u;
}

void TestVlcPlayer::formatRefusesSizes()
{
    // libvlc would write through a null plane; refusing the format ends the video output.
    QFETCH(unsigned, width);
    QFETCH(unsigned, height);
    FakeVout vout(m_item, width, height);
    QVERIFY(!vout.ok);
    QImage shown = m_window->grabWindow();
    QVERIFY(litArea(shown).isNull());
}

void TestVlcPlayer::showsOnlyDisplayedPictures()
{
    FakeVout vout(m_item);
    QVERIFY(vout.ok);
    const QRgb red = qRgb(220, 30, 30), blue = qRgb(30, 30, 220), green = qRgb(30, 220, 30);

    void *first = vout.write(red);
    void *firstPlane = vout.lastPlane;
    vout.display(first);
    QTRY_COMPARE(centre(m_window->grabWindow()), red);

    // A picture being written is not shown, and is never written into the one shown.
    void *second = vout.write(blue);
    QVERIFY(vout.lastPlane != firstPlane);
    QCOMPARE(centre(m_window->grabWindow()), red);
    // A late picture that libvlc drops is never shown either.
    vout.release(second);
    void *third = vout.write(green);
    QCOMPARE(centre(m_window->grabWindow()), red);
    vout.display(third);
    QTRY_COMPARE(centre(m_window->grabWindow()), green);

    // After cleanup nothing is drawn, though the last texture was made from a buffer now gone.
    VlcVideoItem::cleanupCallback(m_item);
    QTRY_VERIFY(litArea(m_window->grabWindow()).isNull());
}

void TestVlcPlayer::picturesNeverTear()
{
    // libvlc's thread writes and displays pictures, each of one colour, as fast as it can while
    // the scene draws them: every drawn picture must be one whole picture.
    FakeVout vout(m_item, 320, 180);
    QVERIFY(vout.ok);
    std::atomic<bool> stop{false};
    std::atomic<int> displayed{0};
    std::thread vlcThread([&] {
        for (quint32 n = 1; !stop.load(); ++n) {
            vout.display(vout.write(qRgb(int(n * 37 % 256), int(n * 11 % 256), 200)));
            ++displayed;
        }
    });
    const QRect picture(2, 77, 796, 446); // 800x450 at top 75, less the filtered edges
    int torn = 0, drawn = 0, lastDisplayed = 0;
    while (drawn < 40) {
        QTRY_VERIFY(displayed.load() > lastDisplayed);
        lastDisplayed = displayed.load();
        const QImage img = m_window->grabWindow();
        torn += uniform(img, picture) ? 0 : 1;
        ++drawn;
    }
    stop = true;
    vlcThread.join();
    QCOMPARE(torn, 0);
    VlcVideoItem::cleanupCallback(m_item);
}

void TestVlcPlayer::volume_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("stored");
    QTest::newRow("above") << 140 << 100;
    QTest::newRow("below") << -3 << 0;
    QTest::newRow("inside") << 37 << 37;
}

void TestVlcPlayer::volume()
{
    QFETCH(int, set);
    QFETCH(int, stored);
    QCOMPARE(m_player->volume(), 80);
    QSignalSpy changed(m_player.get(), &VlcPlayer::volumeChanged);
    m_player->setVolume(set);
    m_player->setVolume(set);
    QCOMPARE(m_player->volume(), stored);
    QCOMPARE(changed.count(), 1);

    QSignalSpy muted(m_player.get(), &VlcPlayer::mutedChanged);
    m_player->setMuted(true);
    m_player->setMuted(true);
    QCOMPARE(muted.count(), 1);
}

// libvlc's track descriptions as the user sees them: "Track N" or the language, in the order of
// the tracks' numbers whatever ids and list order libvlc gives; the off entry stays first.
void TestVlcPlayer::audioTrackNames_data()
{
    QTest::addColumn<QVariantList>("described");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("ids");
    auto e = [](int id, const char *name) {
        return QVariant(QVariantMap{{"id", id}, {"name", QString::fromUtf8(name)}});
    };
    QTest::newRow("numbered, listed in order")
            << QVariantList{e(-1, "Disable"), e(1, "audio Track 1"), e(2, "audio Track 2")}
            << QStringList{"Disable", "Track 1", "Track 2"} << QList<int>{-1, 1, 2};
    QTest::newRow("reopened under a new id, listed first")
            << QVariantList{e(-1, "Disable"), e(7, "audio Track 2"), e(1, "audio Track 1")}
            << QStringList{"Disable", "Track 1", "Track 2"} << QList<int>{-1, 1, 7};
    QTest::newRow("languages") << QVariantList{e(3, "aud Audio 2 - [Español]"),
                                               e(2, "aud Audio 1 - [English]")}
                               << QStringList{"English", "Español"} << QList<int>{2, 3};
    QTest::newRow("one language twice")
            << QVariantList{e(2, "Track 1 - [English]"), e(3, "Track 2 - [English]"), e(4, "Track 3")}
            << QStringList{"English (Track 1)", "English (Track 2)", "Track 3"}
            << QList<int>{2, 3, 4};
    QTest::newRow("no numbers keep their place after numbered ones")
            << QVariantList{e(5, "Commentary"), e(4, "audio Track 2"), e(6, "")}
            << QStringList{"Track 1", "Track 2", "Track 3"} << QList<int>{4, 5, 6};
    QTest::newRow("empty brackets are no language")
            << QVariantList{e(1, "Track 1 - []")} << QStringList{"Track 1"} << QList<int>{1};
    QTest::newRow("nothing") << QVariantList{} << QStringList{} << QList<int>{};
}

void TestVlcPlayer::audioTrackNames()
{
    QFETCH(QVariantList, described);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, ids);
    QStringList gotNames;
    QList<int> gotIds;
    for (const QVariant &v : audioTrackEntries(described)) {
        gotNames << v.toMap().value("name").toString();
        gotIds << v.toMap().value("id").toInt();
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotIds, ids);
}

void TestVlcPlayer::seekWithoutMedia()
{
    QSignalSpy time(m_player.get(), &VlcPlayer::timeChanged);
    m_player->seekRelative(5000);
    QCOMPARE(m_player->time(), 0);
    m_player->seek(1.7);
    QCOMPARE(m_player->position(), 1.0);
    m_player->seek(-1);
    QCOMPARE(m_player->position(), 0.0);
    QCOMPARE(time.count(), 0);
}

void TestVlcPlayer::openRules()
{
    QSignalSpy media(m_player.get(), &VlcPlayer::currentMediaChanged);
    m_player->open(QUrl());
    QCOMPARE(media.count(), 0);
    QVERIFY(m_player->currentMedia().isEmpty());

    // A media that cannot be played still becomes the current one.
    const QUrl missing = QUrl::fromLocalFile(m_dir.filePath("missing.m3u8"));
    m_player->open(missing);
    m_player->open(missing);
    QCOMPARE(media.count(), 1);
    QCOMPARE(m_player->currentMedia(), missing);
    m_player->stop();
    QCOMPARE(media.count(), 2);
    QVERIFY(m_player->currentMedia().isEmpty());
}

void TestVlcPlayer::qmlBinding()
{
    // The scene binds the item's player to the context property; the player type itself is not
    // a registered QML type.
    qmlRegisterType<VlcVideoItem>("Ombrel", 1, 0, "VlcVideoItem");
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("bridge", m_player.get());
    QQmlComponent component(&engine);
    component.setData("import Ombrel 1.0\nVlcVideoItem { player: bridge }", QUrl());
    std::unique_ptr<QObject> obj(component.create());
    QVERIFY2(obj, qPrintable(component.errorString()));
    auto *item = qobject_cast<VlcVideoItem *>(obj.get());
    QVERIFY(item);
    QCOMPARE(item->player(), m_player.get());
}

void TestVlcPlayer::playsIntoItem()
{
    // Nothing is drawn before the first frame.
    QImage before = m_window->grabWindow();
    QVERIFY(litArea(before).isNull());

    QSignalSpy playerChanged(m_item, &VlcVideoItem::playerChanged);
    QSignalSpy firstFrame(m_item, &VlcVideoItem::firstFrameReceived);
    // The player's clock stands still: the aspect is never polled for again.
    m_player->setClock(&m_clock);
    m_item->setPlayer(m_player.get());
    m_player->open(m_master);
    QVERIFY(firstFrame.wait(10000));
    QCOMPARE(playerChanged.count(), 1);
    // libvlc writes the picture line for line into a buffer of its size, not into its own
    // 386-line buffer.
    QCOMPARE(m_item->frameSize(), QSize(640, 360));

    // A 16:9 picture in an 800x600 item: 800x450 at top 75, without a re-poll of the picture
    // size (libvlc's buffer is 386 lines for this 360-line picture).
    auto pictureIs16by9 = [this] {
        const QRect lit = litArea(m_window->grabWindow());
        return qAbs(lit.top() - 75) <= 2 && qAbs(lit.bottom() - 524) <= 2 && lit.left() <= 2
                && lit.right() >= 797;
    };
    QTRY_VERIFY(pictureIs16by9());

    // The same player again changes nothing and keeps playing.
    m_item->setPlayer(m_player.get());
    QCOMPARE(playerChanged.count(), 1);
    const qint64 playedTo = m_player->time();
    QTRY_VERIFY(m_player->time() > playedTo);
    QVERIFY(m_player->playing());

    // A forced 4:3 picture: 800x600 fills the item.
    m_player->setAspectMode(2);
    QTRY_VERIFY_WITH_TIMEOUT(litArea(m_window->grabWindow()).height() > 590, 3000);

    QVERIFY(m_player->playing());

    // A second media with its own format gives a first frame again.
    firstFrame.clear();
    m_player->open(m_secondMaster);
    QVERIFY(firstFrame.wait(10000));
    QCOMPARE(m_item->frameSize(), QSize(320, 240));
    QTRY_VERIFY_WITH_TIMEOUT(litArea(m_window->grabWindow()).height() > 590, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(litArea(m_window->grabWindow()).width() - 800) <= 3, 5000);
}

void TestVlcPlayer::audioTracks()
{
    QVERIFY(startPlaying());
    // The two renditions, besides libvlc's own entry for no audio.
    auto names = [this] {
        QMap<int, QString> byId;
        for (const QVariant &t : m_player->audioTracks()) {
            const QVariantMap entry = t.toMap();
            if (entry.value("id").toInt() >= 0)
                byId.insert(entry.value("id").toInt(), entry.value("name").toString());
        }
        return byId;
    };
    QTRY_COMPARE_WITH_TIMEOUT(names().size(), 2, 5000);
    QTRY_VERIFY(names().contains(m_player->currentAudioTrack()));
    const QMap<int, QString> before = names();
    const int other = before.firstKey() == m_player->currentAudioTrack() ? before.lastKey()
                                                                         : before.firstKey();
    const QString otherName = before.value(other);
    QVERIFY(otherName.contains("Track"));
    QSignalSpy changed(m_player.get(), &VlcPlayer::currentAudioTrackChanged);
    m_player->setCurrentAudioTrack(other);
    QCOMPARE(m_player->currentAudioTrack(), other);
    QCOMPARE(changed.count(), 1);
    // The stream reader may open the rendition anew under another id while a second plays; it
    // stays the one chosen.
    const qint64 pickedAt = m_player->time();
    QTRY_VERIFY_WITH_TIMEOUT(m_player->time() >= pickedAt + 1000, 10000);
    QTRY_COMPARE(names().value(m_player->currentAudioTrack()), otherName);

    QTest::ignoreMessage(QtWarningMsg, "VlcPlayer: libvlc_audio_set_track(9999) failed");
    const int current = m_player->currentAudioTrack();
    m_player->setCurrentAudioTrack(9999);
    QCOMPARE(m_player->currentAudioTrack(), current);
}

void TestVlcPlayer::seeking()
{
    m_player->setClock(&m_clock);
    QVERIFY(startPlaying());
    QTRY_VERIFY(m_player->time() > 0);
    const qint64 length = m_player->length();
    QVERIFY(length > 25000);

    m_player->seek(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->time() - length / 2) < 1500, 5000);

    // Three presses within the seek window add up from the last target, while libvlc still
    // reports older times.
    QElapsedTimer clock;
    clock.start();
    const qint64 before = m_player->time();
    for (int i = 0; i < 3; ++i) {
        m_player->seekRelative(-3000);
        m_clock.advance(VlcPlayer::kSeekWindowMs / 2);
    }
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->time() - (before - 9000)) < 1500 + clock.elapsed(), 5000);
    QVERIFY(m_player->time() < before - 6000);

    // After the window a press starts again from where libvlc is.
    m_clock.advance(VlcPlayer::kSeekWindowMs);
    const qint64 settled = m_player->time();
    m_player->seekRelative(2000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->time() - (settled + 2000)) < 1000, 5000);

    // Beyond the end clamps to the length.
    m_player->seekRelative(-length * 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_player->time() < 1000, 5000);
}

// Paused, a seek moves the elapsed time with the frame: the time shown is the target's, and
// libvlc's reports of where it was before do not pull it back.
void TestVlcPlayer::seekingWhilePaused()
{
    QVERIFY(startPlaying());
    QTRY_VERIFY(m_player->time() > 0);
    const qint64 length = m_player->length();
    QVERIFY(length > 25000);
    m_player->toggle();
    QTRY_VERIFY(!m_player->playing());

    m_player->seek(0.75);
    QVERIFY(qAbs(m_player->time() - length * 3 / 4) < 1500);
    // Paused, libvlc sends no report at all after a seek (none comes within seconds), so there
    // is no event to wait for: the wait only gives a late report of the old time the chance to
    // land. Playing on is no later event either: its first reports trail the target.
    QTest::qWait(800);
    QVERIFY2(qAbs(m_player->time() - length * 3 / 4) < 1500,
             qPrintable(QString::number(m_player->time())));

    const qint64 at = m_player->time();
    m_player->seekRelative(-5000);
    QVERIFY(qAbs(m_player->time() - (at - 5000)) < 1500);
    QTest::qWait(800); // as above: nothing to wait for while paused
    QVERIFY2(qAbs(m_player->time() - (at - 5000)) < 1500,
             qPrintable(QString::number(m_player->time())));
    QVERIFY(qAbs(m_player->position() * length - m_player->time()) < 1500);
}

void TestVlcPlayer::newMediaResets()
{
    QVERIFY(startPlaying());
    QTRY_VERIFY(!m_player->audioTracks().isEmpty());
    m_player->setAspectMode(1);
    QSignalSpy aspect(m_player.get(), &VlcPlayer::aspectModeChanged);
    QSignalSpy tracks(m_player.get(), &VlcPlayer::audioTracksChanged);
    m_player->open(m_secondMaster);
    QCOMPARE(m_player->aspectMode(), 0);
    QCOMPARE(aspect.count(), 1);
    QVERIFY(tracks.count() >= 1);
    QVERIFY(m_player->audioTracks().isEmpty() || tracks.count() > 1);
    QCOMPARE(m_player->currentSubtitleTrack(), -1);
    QCOMPARE(m_player->length(), -1);
    QCOMPARE(m_player->time(), 0);
}

void TestVlcPlayer::resolutionChangeMidStream()
{
    // A broadcast changes resolution between programmes: one transport stream of 640x360 and then
    // 320x240 H.264. The new picture gets a buffer of its own size; the track size libvlc still
    // reports from the first part must not shape it.
    QByteArray stream;
    for (const char *size : {"640x360", "320x240"}) {
        const QString part = m_dir.filePath(QStringLiteral("part-%1.ts").arg(size));
        bool ok = false;
        run("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=%1:rate=25").arg(size), "-t", "2", "-c:v", "libx264",
             "-preset", "veryfast", "-pix_fmt", "yuv420p", "-f", "mpegts", part},
            &ok);
        QVERIFY(ok);
        stream += readFile(part);
    }
    const QString path = m_dir.filePath("change.ts");
    writeFile(path, stream);

    QSignalSpy firstFrame(m_item, &VlcVideoItem::firstFrameReceived);
    m_item->setPlayer(m_player.get());
    m_player->open(QUrl::fromLocalFile(path));
    QVERIFY(firstFrame.wait(10000));
    QCOMPARE(m_item->frameSize(), QSize(640, 360));
    QTRY_COMPARE_WITH_TIMEOUT(m_item->frameSize(), QSize(320, 240), 10000);
}

void TestVlcPlayer::endOfStream()
{
    QStringList order;
    connect(m_player.get(), &VlcPlayer::playingChanged, this, [&] {
        if (!m_player->playing())
            order << "playing false";
    });
    connect(m_player.get(), &VlcPlayer::playbackEnded, this, [&] { order << "ended"; });
    connect(m_player.get(), &VlcPlayer::currentMediaChanged, this, [&] {
        if (m_player->currentMedia().isEmpty())
            order << "media empty";
    });
    QVERIFY(startPlaying());
    m_player->seek(0.9);
    QTRY_VERIFY_WITH_TIMEOUT(order.size() == 3, 15000);
    QCOMPARE(order, (QStringList{"playing false", "ended", "media empty"}));
    QVERIFY(m_player->currentMedia().isEmpty());
}

// A media that cannot be played is reported as failed, never as played to its end, and the
// player lets it go instead of waiting on it.
void TestVlcPlayer::unplayableMedia_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("recording with its media removed") << "removed";
    QTest::newRow("file that does not exist") << "missing";
    QTest::newRow("file that is not media") << "garbage";
}

void TestVlcPlayer::unplayableMedia()
{
    QFETCH(QString, fixture);
    QUrl url;
    if (fixture == "removed") {
        const QString folder = m_dir.filePath("removed");
        QVERIFY(!makeRecording(folder, {"--length", "4"}).isEmpty());
        QVERIFY(PlaylistGenerator::generatePlaylists(folder).ok);
        QVERIFY(QFile::remove(folder + "/video1"));
        QVERIFY(QFile::remove(folder + "/audio1"));
        url = QUrl::fromLocalFile(folder + "/master.m3u8");
    } else if (fixture == "missing") {
        url = QUrl::fromLocalFile(m_dir.filePath("nothing-here.ts"));
    } else {
        const QString path = m_dir.filePath("garbage.ts");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'x'));
        f.close();
        url = QUrl::fromLocalFile(path);
    }
    QSignalSpy failed(m_player.get(), &VlcPlayer::playbackFailed);
    QSignalSpy ended(m_player.get(), &VlcPlayer::playbackEnded);
    m_player->open(url);
    QCOMPARE(m_player->currentMedia(), url);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    QCOMPARE(failed[0][0].toUrl(), url);
    QVERIFY(m_player->currentMedia().isEmpty());
    QVERIFY(!m_player->playing());
    QCOMPARE(ended.count(), 0);

    // The player is ready for the next media.
    m_player->open(m_secondMaster);
    QTRY_VERIFY_WITH_TIMEOUT(m_player->time() > 0, 15000);
    QCOMPARE(failed.count(), 1);
}

namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages.append(text);
}

// While it lives, the process's standard error goes to `fd` and Qt's messages to g_messages.
struct CapturedLog
{
    explicit CapturedLog(int fd)
    {
        std::fflush(stderr);
        saved = ::dup(2);
        ::dup2(fd, 2);
        g_messages.clear();
        previous = qInstallMessageHandler(keepMessage);
    }
    ~CapturedLog()
    {
        qInstallMessageHandler(previous);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
    int saved = -1;
    QtMessageHandler previous = nullptr;
};

} // namespace

// Without a sound device the decoder asks for an audio output with every block and each failure
// is logged: after the first, the player plays on without sound and the log stays short, for
// this media and the next. An ALSA device that exists nowhere stands in for a missing card;
// libvlc's messages and ALSA's own go to the process's standard error, which is read here.
void TestVlcPlayer::noSoundDevice()
{
    m_player = std::make_unique<VlcPlayer>(
            QStringList{"--aout=alsa", "--alsa-audio-device=ombrel-no-such-device"});
    QTemporaryFile err;
    QVERIFY(err.open());
    bool first = false;
    bool second = false;
    off_t secondStart = 0;
    {
        CapturedLog capture(err.handle());
        m_item->setPlayer(m_player.get());
        m_player->open(m_master);
        first = QTest::qWaitFor([&] { return m_player->time() > 4000; }, 20000);
        m_player->stop();
        std::fflush(stderr);
        secondStart = ::lseek(err.handle(), 0, SEEK_CUR);
        m_player->open(m_secondMaster);
        second = QTest::qWaitFor([&] { return m_player->time() > 1500; }, 20000);
        m_player.reset(); // its last messages too
    }
    QVERIFY2(first && second, "the video did not play on without sound");
    QCOMPARE(g_messages.filter("sound").join('\n'),
             QStringLiteral("VlcPlayer: no sound device could be opened; playing without sound"));
    // The audio output's lines (libvlc's and ALSA's): the first media's failure tells of its few
    // tries before audio is turned off (thousands of lines once, each block asking again; how
    // many tries come first depends on the decoder's pace), and the next media tries none.
    err.seek(0);
    const QByteArray all = err.readAll();
    auto audioLines = [](const QByteArray &text) {
        QList<QByteArray> audio;
        for (const QByteArray &line : text.split('\n')) {
            if (line.toLower().contains("audio") || line.contains("ALSA"))
                audio.append(line);
        }
        return audio;
    };
    const QList<QByteArray> firstAudio = audioLines(all.left(qsizetype(secondStart)));
    const QList<QByteArray> secondAudio = audioLines(all.mid(qsizetype(secondStart)));
    QVERIFY2(firstAudio.size() < 200,
             qPrintable(QStringLiteral("%1 lines about audio, among them: %2")
                                .arg(firstAudio.size())
                                .arg(QString::fromLocal8Bit(firstAudio.value(firstAudio.size() / 2)))));
    QVERIFY2(secondAudio.isEmpty(), secondAudio.value(0).constData());
}

QTEST_MAIN(TestVlcPlayer)
#include "tst_vlcplayer.moc"
