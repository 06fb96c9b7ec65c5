// The cost of a QQuickWidget's second pass: the same window-filling scene, changing thirty times
// a second, in a main window either through a QQuickWidget (the scene is rendered into a texture
// that the window then draws again) or through a QQuickView placed with
// QWidget::createWindowContainer (rendered straight into its window). bench_window.py runs both
// in alternated rounds under Xvfb and compares.
//   bench_secondpass --widget|--container [--size WxH] [--seconds N]
// prints "cpu SECONDS frames N" for the N seconds after a 2-second settling time.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QQuickView>
#include <QQuickWidget>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class PaintCounter : public QObject
{
    Q_OBJECT
signals:
    void painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            emit painted();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool container = args.contains(QStringLiteral("--container"));
    QSize size(1100, 619);
    double seconds = 10;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            if (wh.size() == 2)
                size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (args[i] == QStringLiteral("--seconds")) {
            seconds = args[i + 1].toDouble();
        }
    }
    const QUrl scene = QUrl::fromLocalFile(QStringLiteral(SECOND_PASS_SCENE));

    QMainWindow window;
    PaintCounter paints;
    std::atomic<int> frames{0}; // counted on the render thread
    if (container) {
        auto *view = new QQuickView;
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(scene);
        QObject::connect(
                view, &QQuickWindow::afterRendering, view, [&] { ++frames; }, Qt::DirectConnection);
        window.setCentralWidget(QWidget::createWindowContainer(view));
    } else {
        auto *view = new QQuickWidget;
        view->setResizeMode(QQuickWidget::SizeRootObjectToView);
        view->setSource(scene);
        // It renders on the GUI thread and draws the result in its paint event.
        view->installEventFilter(&paints);
        QObject::connect(&paints, &PaintCounter::painted, [&] { ++frames; });
        window.setCentralWidget(view);
    }
    window.setWindowTitle(QStringLiteral("BenchSecondPass"));
    window.resize(size);
    window.show();

    double cpu0 = 0;
    int frames0 = 0;
    QTimer::singleShot(2000, [&] {
        cpu0 = cpuSeconds();
        frames0 = frames.load();
        QTimer::singleShot(int(seconds * 1000), [&] {
            std::printf("cpu %.3f frames %d\n", cpuSeconds() - cpu0, frames.load() - frames0);
            std::fflush(stdout);
            app.quit();
        });
    });
    return app.exec();
}

#include "secondpass.moc"
