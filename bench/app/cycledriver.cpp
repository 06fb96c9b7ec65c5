// Loaded into the real Ombrel program (LD_PRELOAD) by bench_memory.py. Once the scene is up it
// makes the QML object of OMBREL_BENCH_CYCLE (MemoryCycle.qml) in the scene's context, hands it
// the scene's items and itself, and appends one JSON line per sample() to OMBREL_BENCH_OUT: the
// cycle and the process's resident and anonymous memory from /proc/self/status, as they stand and
// once malloc has handed its free memory back (what the heap still holds).

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QWidget>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The scene's view is a window of its own, placed in the main window through a container.
QQuickView *sceneView()
{
    const auto windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        auto *view = qobject_cast<QQuickView *>(window);
        if (view && view->rootObject())
            return view;
    }
    return nullptr;
}

double statusMiB(const QByteArray &status, const QByteArray &key)
{
    const int at = status.indexOf("\n" + key + ":");
    if (at < 0)
        return -1;
    const int end = status.indexOf('\n', at + 1);
    const QByteArray value = status.mid(at + key.size() + 2, end - at - key.size() - 2).trimmed();
    return value.split(' ').first().toDouble() / 1024.0;
}

class CycleDriver : public QObject
{
    Q_OBJECT

public:
    CycleDriver(const QString &qmlPath, const QString &outPath)
        : m_qmlPath(qmlPath)
        , m_outPath(outPath)
    {
        m_poll.setInterval(100);
        connect(&m_poll, &QTimer::timeout, this, &CycleDriver::tryStart);
        m_poll.start();
    }

    Q_INVOKABLE void sample(int cycle, const QString &note)
    {
        const QByteArray text = status();
        // Only at the end of a cycle: the parts' samples show the memory as the program has it.
        const bool end = note.isEmpty() || note == QLatin1String("start");
#ifdef __GLIBC__
        if (end)
            malloc_trim(0);
#endif
        const QByteArray trimmed = end ? status() : text;
        const QJsonObject line{{"cycle", cycle},
                               {"rss", statusMiB(text, "VmRSS")},
                               {"anon", statusMiB(text, "RssAnon")},
                               {"heldAnon", statusMiB(trimmed, "RssAnon")},
                               {"note", note}};
        QFile out(m_outPath);
        if (out.open(QIODevice::Append))
            out.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }

    Q_INVOKABLE void finish()
    {
        QCoreApplication::quit();
    }

private:
    static QByteArray status()
    {
        QFile file(QStringLiteral("/proc/self/status"));
        return file.open(QIODevice::ReadOnly) ? "\n" + file.readAll() : QByteArray();
    }

    void tryStart()
    {
        QQuickView *view = sceneView();
        if (!view)
            return;
        m_poll.stop();
        QObject *root = view->rootObject();
        QObject *shell = root->findChild<QObject *>(QStringLiteral("shell"));
        auto *context = new QQmlContext(view->rootContext(), this);
        context->setContextProperty(QStringLiteral("driver"), this);
        context->setContextProperty(QStringLiteral("scene"), root);
        context->setContextProperty(QStringLiteral("shell"), shell);
        context->setContextProperty(QStringLiteral("localView"),
                                    shell ? shell->findChild<QObject *>(QStringLiteral("localView"))
                                          : nullptr);
        context->setContextProperty(QStringLiteral("remoteView"),
                                    shell ? shell->findChild<QObject *>(QStringLiteral("remoteView"))
                                          : nullptr);
        context->setContextProperty(
                QStringLiteral("benchConfig"),
                QJsonDocument::fromJson(qgetenv("OMBREL_BENCH_CONFIG")).toVariant());
        QQmlComponent component(view->engine(), QUrl::fromLocalFile(m_qmlPath));
        QObject *cycle = component.create(context);
        if (!cycle) {
            qWarning().noquote() << "cycledriver:" << component.errorString();
            QCoreApplication::exit(3);
            return;
        }
        cycle->setParent(this);
    }

    QString m_qmlPath;
    QString m_outPath;
    QTimer m_poll;
};

void startDriver()
{
    const QString qml = qEnvironmentVariable("OMBREL_BENCH_CYCLE");
    const QString out = qEnvironmentVariable("OMBREL_BENCH_OUT");
    qunsetenv("LD_PRELOAD"); // not into ffmpeg
    if (qml.isEmpty() || out.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    (new CycleDriver(qml, out))->setParent(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)

#include "cycledriver.moc"
