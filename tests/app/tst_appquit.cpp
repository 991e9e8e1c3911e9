// The quit road: a termination signal reaches the event loop instead of ending the process,
// the editors are asked to store and the open project is left, once, before exec() returns.
#include "../projects/ControllerFixture.h"
#include "app/AppQuit.h"
#include "projects/ProjectsMgr.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

class TestAppQuit : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void signalTakesTheQuitRoad_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGQUIT") << int(SIGQUIT);
    }

    void signalTakesTheQuitRoad()
    {
        QFETCH(int, sig);
        QVERIFY(m_dir.isValid());
        QVERIFY(fixture::openProject(m_dir.path(), QString::fromLatin1(QTest::currentDataTag())));

        AppQuit quit;
        QString err;
        QVERIFY2(quit.catchSignals(&err), qPrintable(err));
        QSignalSpy storing(&quit, &AppQuit::storing);
        int storedWhenLoopEnded = -1;
        const QMetaObject::Connection ended =
            connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { storedWhenLoopEnded = storing.count(); });

        QTimer::singleShot(0, [sig] { ::raise(sig); });
        // Should the signal not arrive, the loop still ends, with a code the test refuses.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);

        disconnect(ended);
        QCOMPARE(storedWhenLoopEnded, 1);
        QCOMPARE(storing.count(), 1);
        QVERIFY(quit.hasLeft());
        QCOMPARE(ProjectsMgr::instance()->cp(), nullptr);

        // aboutToQuit, and any later request, pass the same road without storing twice.
        quit.leave();
        QCOMPARE(storing.count(), 1);
    }

    void oneCatcherAtATime()
    {
        AppQuit first;
        QVERIFY(first.catchSignals());
        QVERIFY(first.catchSignals());
        AppQuit second;
        QString err;
        QVERIFY(!second.catchSignals(&err));
        QCOMPARE(err, QStringLiteral("The termination signals are already caught."));
    }
};

QTEST_MAIN(TestAppQuit)
#include "tst_appquit.moc"
