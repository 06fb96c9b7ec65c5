// The floor of bench_app: a QApplication whose main window shows a small Qt Quick scene through a
// QQuickView in a window container, as Ombrel's does, with nothing of Ombrel's behind it.
#include <QApplication>
#include <QMainWindow>
#include <QQuickStyle>
#include <QQuickView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QMainWindow window;
    auto *view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/BenchFloor/Floor.qml")));
    window.setCentralWidget(QWidget::createWindowContainer(view, &window));
    window.setWindowTitle(QStringLiteral("BenchFloor"));
    window.resize(1100, 619);
    window.show();
    return app.exec();
}
