// The floor of bench_app: a QApplication whose window hosts a small Qt Quick scene in a
// QQuickWidget, as Ombrel's does, with nothing of Ombrel's behind it.
#include <QApplication>
#include <QQuickStyle>
#include <QQuickWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQuickWidget view;
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/BenchFloor/Floor.qml")));
    view.setWindowTitle(QStringLiteral("BenchFloor"));
    view.resize(1100, 619);
    view.show();
    return app.exec();
}
