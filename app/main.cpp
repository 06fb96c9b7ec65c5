#include <QApplication>
#include <QQmlEngine>
#include <QQuickWidget>


int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickWidget view;
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    view.resize(1100, 619);
    view.show();
    return app.exec();
}
