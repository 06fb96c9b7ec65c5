#include <QtTest>

// Placeholder so the harness has something to run until the frame's own tests land.
class TstQmlResources : public QObject
{
    Q_OBJECT
private slots:
    void sealedEnvironment()
    {
        QVERIFY(qEnvironmentVariable("HOME").contains(QLatin1String("test-homes")));
        QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    }
};

QTEST_GUILESS_MAIN(TstQmlResources)
#include "tst_qmlresources.moc"
