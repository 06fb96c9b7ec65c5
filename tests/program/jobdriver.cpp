// Loaded into the real Ombrel program (LD_PRELOAD) by the program tests that end it while a job
// is under way. Once the scene's objects exist it asks them for the job that OMBREL_TEST_JOB
// describes (JSON), through the same invokable methods the scene calls, and writes
// OMBREL_TEST_READY (JSON: the program's pid and, for an export, ffmpeg's) once that job is
// under way. Job kinds:
//   {"kind": "none"}                                   ready as soon as the scene is up (also in
//                                                      Tarsel: once its window is exposed)
//   {"kind": "export", "dir": D, "name": N, "duration": S}   also with "until": "ended"
//   {"kind": "download", "host": H, "basename": B, "bytes": N, "name": N}
//                                     with "until": "ended", ready once the job has ended
//   {"kind": "stream", "host": H, "playId": P, "instance": I, "duration": S}
//                                     with "until": "requested", ready once play() was called

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlContext>
#include <QQuickView>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QObject *sceneObject(const char *name)
{
    // The scene's view is a window of its own, placed in the main window through a container.
    const auto windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        auto *view = qobject_cast<QQuickView *>(window);
        if (view && view->rootObject())
            return view->rootContext()->contextProperty(QLatin1String(name)).value<QObject *>();
    }
    return nullptr;
}

QObject *exposedWindow()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->isExposed())
            return window;
    }
    return nullptr;
}

void writeReady(const QString &path, qint64 childPid)
{
    QJsonObject ready{{QStringLiteral("pid"), QCoreApplication::applicationPid()}};
    if (childPid > 0)
        ready.insert(QStringLiteral("child"), childPid);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(ready).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

class Driver : public QObject
{
public:
    Driver(const QJsonObject &job, const QString &readyPath)
        : m_job(job)
        , m_readyPath(readyPath)
    {
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &Driver::step);
        m_poll.start();
    }

private:
    void step()
    {
        const QString kind = m_job.value(QStringLiteral("kind")).toString();
        if (!m_started) {
            QObject *target = nullptr;
            if (kind == QLatin1String("export"))
                target = sceneObject("transcoder");
            else if (kind == QLatin1String("download"))
                target = sceneObject("remoteDownload");
            else if (kind == QLatin1String("stream"))
                target = sceneObject("remotePlayback");
            else if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                target = sceneObject("activity");
            else
                target = exposedWindow();
            if (!target)
                return;
            m_target = target;
            m_started = true;
            start(kind);
        }
        qint64 child = 0;
        if (!underWay(kind, &child))
            return;
        m_poll.stop();
        writeReady(m_readyPath, child);
    }

    void start(const QString &kind)
    {
        const QJsonObject &j = m_job;
        if (kind == QLatin1String("export")) {
            QMetaObject::invokeMethod(m_target, "transcode",
                                      Q_ARG(QString, j.value(QStringLiteral("dir")).toString()),
                                      Q_ARG(QString, j.value(QStringLiteral("name")).toString()),
                                      Q_ARG(int, j.value(QStringLiteral("duration")).toInt()));
        } else if (kind == QLatin1String("download")) {
            QMetaObject::invokeMethod(
                    m_target, "download", Q_ARG(QString, j.value(QStringLiteral("host")).toString()),
                    Q_ARG(QString, j.value(QStringLiteral("basename")).toString()),
                    Q_ARG(qlonglong, qlonglong(j.value(QStringLiteral("bytes")).toDouble())),
                    Q_ARG(QString, j.value(QStringLiteral("name")).toString()));
        } else if (kind == QLatin1String("stream")) {
            QMetaObject::invokeMethod(
                    m_target, "play", Q_ARG(QString, j.value(QStringLiteral("host")).toString()),
                    Q_ARG(uint, uint(j.value(QStringLiteral("playId")).toInt())),
                    Q_ARG(uint, uint(j.value(QStringLiteral("instance")).toInt())), Q_ARG(int, 0),
                    Q_ARG(int, j.value(QStringLiteral("duration")).toInt()),
                    Q_ARG(QString, QStringLiteral("Stream")),
                    Q_ARG(QString, QStringLiteral("Stream")));
        }
    }

    bool underWay(const QString &kind, qint64 *child) const
    {
        const bool untilEnded = m_job.value(QStringLiteral("until")).toString()
                == QLatin1String("ended");
        if (kind == QLatin1String("export")) {
            if (untilEnded)
                return !m_target->property("active").toBool();
            const auto processes = m_target->findChildren<QProcess *>();
            for (QProcess *p : processes) {
                if (p->state() == QProcess::Running && m_target->property("progress").toInt() > 0) {
                    *child = p->processId();
                    return true;
                }
            }
            return false;
        }
        if (kind == QLatin1String("download")) {
            if (untilEnded)
                return !m_target->property("active").toBool();
            return m_target->property("progress").toInt() > 0;
        }
        if (kind == QLatin1String("stream")) {
            if (m_job.value(QStringLiteral("until")).toString() == QLatin1String("requested"))
                return true;
            return m_target->property("active").toBool();
        }
        return true;
    }

    QJsonObject m_job;
    QString m_readyPath;
    QTimer m_poll;
    QObject *m_target = nullptr;
    bool m_started = false;
};

void startDriver()
{
    const QByteArray jobText = qgetenv("OMBREL_TEST_JOB");
    const QString readyPath = qEnvironmentVariable("OMBREL_TEST_READY");
    // qApp is a QApplication cast, which Tarsel's QGuiApplication is not.
    QCoreApplication *app = QCoreApplication::instance();
    // The programs this one starts (ffmpeg) must not load the driver too.
    qunsetenv("LD_PRELOAD");
    if (jobText.isEmpty() || readyPath.isEmpty() || !qobject_cast<QGuiApplication *>(app))
        return;
    auto *driver = new Driver(QJsonDocument::fromJson(jobText).object(), readyPath);
    driver->setParent(app);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
