#include <QProcess>
#include <QtTest>

// Start-up as a user sees it: a window titled with the product name that stays until closed,
// and an immediate non-zero exit when the root window cannot be loaded.
class TestStartup : public QObject
{
    Q_OBJECT
private:
    static bool windowShown(const QString& title)
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!xwininfo.waitForFinished(5000))
            return false;
        return QString::fromUtf8(xwininfo.readAllStandardOutput())
            .contains(QLatin1Char('"') + title + QLatin1Char('"'));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display");
    }

    void windowOpensAndStays()
    {
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(SONAVERT_APP), QStringList());
        QVERIFY(app.waitForStarted());
        // A program that quits (no display, say) fails the test at once instead of after the wait.
        QTRY_VERIFY_WITH_TIMEOUT(
            app.state() != QProcess::Running || windowShown(QStringLiteral("Sonavert Quendix for Mac")), 30000);
        QCOMPARE(app.state(), QProcess::Running);
        QVERIFY(!app.waitForFinished(1000));
        QCOMPARE(app.state(), QProcess::Running);
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }

    void brokenRootWindowExitsNonZero()
    {
        QProcess app;
        app.start(QStringLiteral(SONAVERT_BROKEN_APP), QStringList());
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.exitCode() != 0);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
