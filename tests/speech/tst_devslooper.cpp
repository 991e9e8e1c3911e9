/*
 * Checks how DevsLooper picks a loopback capture device from a list of device names. Each data row
 * is run through both the static pickLoopback index and virtualLoopBackDev on an instance built
 * from the same names, so the two lookups must agree. A default-constructed looper must list the
 * system's capture devices.
 */
#include "speech/DevsLooper.h"

#include <QTest>

class TestDevsLooper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickLoopback_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("index");
        QTest::newRow("no devices") << QStringList() << -1;
        QTest::newRow("microphone only") << QStringList{"Built-in Audio Analog Stereo"} << -1;
        // Matching ignores case, and the first of several matches wins, so the capitalised third
        // name is skipped and the result is 1.
        QTest::newRow("first of two, mixed capitals")
            << QStringList{"Built-in Microphone", "BlackHole 2ch", "BLACKHOLE 16ch"} << 1;
        QTest::newRow("lower case") << QStringList{"blackhole 2ch"} << 0;
        QTest::newRow("word not at the start") << QStringList{"My BlackHole", "Mic"} << -1;
        QTest::newRow("monitor source") << QStringList{"Built-in Audio Analog Stereo",
                                                       "Monitor of Built-in Audio Analog Stereo"}
                                        << 1;
        // A virtual device is preferred over a monitor source even when the monitor comes first in
        // the list.
        QTest::newRow("virtual device before monitor")
            << QStringList{"Monitor of Built-in Audio Analog Stereo", "BlackHole 2ch"} << 1;
        QTest::newRow("first of two monitors") << QStringList{"Mic", "Monitor of HDMI", "Monitor of Speakers"} << 1;
        QTest::newRow("monitor only after other words") << QStringList{"USB Monitor of sorts"} << -1;
    }
    void pickLoopback()
    {
        QFETCH(QStringList, names);
        QFETCH(int, index);
        QCOMPARE(DevsLooper::pickLoopback(names), index);
        // The instance lookup is empty exactly when the index is -1; otherwise it returns the name
        // at that index.
        const auto found = DevsLooper(names).virtualLoopBackDev();
        QCOMPARE(found.has_value(), index >= 0);
        if (found)
            QCOMPARE(*found, names.at(index));
    }

    void listsTheSystemDevices()
    {
        // Set before the looper is built so that SDL uses its disk driver instead of real
        // hardware.
        qputenv("SDL_AUDIODRIVER", "disk");
        const DevsLooper looper;
        QVERIFY(looper.listed());
        QVERIFY(!looper.devices().isEmpty()); // the driver's default capture device
        QVERIFY(!looper.virtualLoopBackDev());
    }
};

QTEST_GUILESS_MAIN(TestDevsLooper)
#include "tst_devslooper.moc"
