// Both programs' windows fitted to a screen: the first size, the smallest size and the place,
// against fake screens' available areas (the screen less a 30 px panel at the top) and a
// geometry remembered from an earlier run.
#include "mainwindow.h"
#include "tarselsettings.h"
#include "windowfit.h"

#include <QtTest>

Q_DECLARE_METATYPE(WindowSizes)

namespace {
const QRect small960(0, 30, 960, 570); // a 960x600 screen with its panel
const QRect laptop1280(0, 30, 1280, 770); // a 1280x800 screen with its panel
const QRect large1920(0, 30, 1920, 1050);

// The frame the window manager puts around the client area, within the area too.
QRect withFrame(const QRect &client)
{
    return client.marginsAdded(kWindowFrameAllowance);
}
} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void firstRun_data()
    {
        QTest::addColumn<WindowSizes>("sizes");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");

        QTest::newRow("Ombrel, 960x600")
                << kMainWindowSizes << small960 << QSize(952, 534) << QSize(952, 534);
        QTest::newRow("Ombrel, 1280x800")
                << kMainWindowSizes << laptop1280 << QSize(1100, 619) << QSize(960, 600);
        QTest::newRow("Ombrel, 1920x1080")
                << kMainWindowSizes << large1920 << QSize(1100, 619) << QSize(960, 600);
        QTest::newRow("Tarsel, 960x600")
                << tarsel::kWindowSizes << small960 << QSize(340, 534) << QSize(220, 534);
        QTest::newRow("Tarsel, 1280x800")
                << tarsel::kWindowSizes << laptop1280 << QSize(340, 734) << QSize(220, 560);
        QTest::newRow("Tarsel, 1920x1080")
                << tarsel::kWindowSizes << large1920 << QSize(340, 920) << QSize(220, 560);
    }
    void firstRun()
    {
        QFETCH(WindowSizes, sizes);
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);

        const WindowPlacement p = placeWindow(sizes, available);
        QCOMPARE(p.geometry.size(), size);
        QCOMPARE(p.minimum, minimum);
        QVERIFY2(available.contains(withFrame(p.geometry)), "the window and its frame are on screen");
        // Centred in the area.
        QVERIFY(qAbs(withFrame(p.geometry).center().x() - available.center().x()) <= 1);
    }

    void remembered_data()
    {
        QTest::addColumn<QRect>("remembered");
        QTest::addColumn<QRect>("expected");

        QTest::newRow("fits: kept as it was")
                << QRect(100, 80, 1000, 640) << QRect(100, 80, 1000, 640);
        QTest::newRow("hanging off the right: moved in")
                << QRect(600, 80, 1000, 640) << QRect(276, 80, 1000, 640);
        QTest::newRow("above the area: moved down")
                << QRect(100, 0, 1000, 640) << QRect(100, 62, 1000, 640);
        QTest::newRow("from a larger screen: shrunk and moved in")
                << QRect(1500, 900, 1800, 1000) << QRect(4, 62, 1272, 734);
        QTest::newRow("smaller than the smallest size: grown to it")
                << QRect(100, 80, 500, 300) << QRect(100, 80, 960, 600);
        QTest::newRow("nothing remembered: the first size, centred")
                << QRect() << QRect(90, 119, 1100, 619);
    }
    void remembered()
    {
        QFETCH(QRect, remembered);
        QFETCH(QRect, expected);

        const WindowPlacement p = placeWindow(kMainWindowSizes, laptop1280, remembered);
        QCOMPARE(p.geometry, expected);
        QVERIFY(laptop1280.contains(withFrame(p.geometry)));
    }

    // Tarsel's geometry survives a run: what the settings store comes back.
    void tarselStoresGeometry()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QCoreApplication::setOrganizationName(QStringLiteral("OrvaneTest"));
        QCoreApplication::setApplicationName(QStringLiteral("TarselFit"));
        tarsel::Settings settings;
        QVERIFY(!settings.windowGeometry().isValid());
        settings.setWindowGeometry(QRect(40, 50, 340, 700));
        QCOMPARE(tarsel::Settings().windowGeometry(), QRect(40, 50, 340, 700));
    }
};

QTEST_GUILESS_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
