// Capture through SDL's disk driver: the "microphone" reads a raw file of
// speech, a period at a time, and silence once the file is used up.
#include "speech/MALoopbackDevice.h"
#include "speech/RingBuffer.h"

#include "SpeechSynth.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kRate = 16000;
constexpr int kBlock = kRate * 2; // one period: a second of 16-bit mono
constexpr int kDelayMs = 100;     // how long the disk driver takes per period

// Everything the ring holds right now, without waiting; at most `max` bytes when it is not -1.
QByteArray drain(RingBuffer& ring, int max = -1)
{
    QByteArray all;
    char buf[8192];
    while (max < 0 || all.size() < max) {
        const int room = max < 0 ? int(sizeof buf) : qMin(int(sizeof buf), max - all.size());
        const int n = ring.get(buf, room, false);
        if (n <= 0)
            break;
        all.append(buf, n);
    }
    return all;
}

} // namespace

class TestMALoopbackDevice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_input;    // what the disk driver hands out, period by period
    QByteArray m_expected; // its periods that are not pure silence

    // By default small against the input, so the capture has to wait for room.
    static QSharedPointer<RingBuffer> makeRing(int size = kBlock + kBlock / 2)
    {
        auto ring = QSharedPointer<RingBuffer>::create();
        return ring->init(size) ? ring : QSharedPointer<RingBuffer>();
    }

    // Collects from the ring until `want` bytes are in or the time is up. With `noMore` it leaves
    // what comes after `want` bytes in the ring, as a slow poll may find more than one period.
    static QByteArray collect(RingBuffer& ring, int want, int timeoutMs, bool noMore = false)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < want && t.elapsed() < timeoutMs) {
            got += drain(ring, noMore ? want - got.size() : -1);
            if (got.size() < want)
                QTest::qWait(20);
        }
        return got;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", QByteArray::number(kDelayMs));
        QVERIFY(m_dir.isValid());
        const QByteArray speech = synth::speakPcm("The quick brown fox jumps over the lazy dog. Every period of this "
                                                  "sentence is captured and put into the ring.",
                                                  "en", 150);
        if (speech.size() < 3 * kBlock)
            QSKIP("no speech sample (espeak-ng and sox make it)");
        // Two periods of speech, one of digital silence, one more of speech;
        // the disk driver pads the rest with silence.
        m_input = speech.left(2 * kBlock) + QByteArray(kBlock, '\0') + speech.mid(2 * kBlock, kBlock);
        m_expected = speech.left(3 * kBlock);
        const QString in = m_dir.filePath("in.raw");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_input);
        f.close();
        qputenv("SDL_DISKAUDIOFILEIN", in.toLocal8Bit());
    }

    void silence_data()
    {
        QTest::addColumn<QVector<qint16>>("samples");
        QTest::addColumn<bool>("silent");
        QVector<qint16> zeros(16000, 0);
        QTest::newRow("all zero") << zeros << true;
        QVector<qint16> lastOff = zeros;
        lastOff.last() = -1;
        QTest::newRow("last sample -1") << lastOff << false;
        QVector<qint16> firstOff = zeros;
        firstOff.first() = 1;
        QTest::newRow("first sample 1") << firstOff << false;
        QVector<qint16> loudest = zeros;
        loudest[8000] = -32768;
        QTest::newRow("one extreme sample") << loudest << false;
        QTest::newRow("no samples") << QVector<qint16>() << true;
    }
    void silence()
    {
        QFETCH(QVector<qint16>, samples);
        QFETCH(bool, silent);
        QCOMPARE(MALoopbackDevice::isSilent(samples.constData(), samples.size()), silent);
    }

    void ringGetsNonSilentPeriodsExactly()
    {
        auto ring = makeRing();
        QVERIFY(ring);
        MALoopbackDevice dev;
        QSignalSpy errSpy(&dev, &MALoopbackDevice::hasErrChanged);
        QVERIFY2(dev.init(false, ring, kRate), qPrintable(dev.lastErr()));
        QVERIFY(dev.start());
        const QByteArray got = collect(*ring, m_expected.size(), 10000);
        QCOMPARE(got.size(), m_expected.size());
        QVERIFY(got == m_expected);
        // Once the file is used up only silence comes, and none of it is put.
        QTest::qWait(3 * kDelayMs);
        QCOMPARE(drain(*ring).size(), 0);
        dev.stop();
        QCOMPARE(dev.hasErr(), false);
        QCOMPARE(errSpy.count(), 0);
    }

    void pauseHoldsResumeContinues()
    {
        auto ring = makeRing(8 * kBlock);
        QVERIFY(ring);
        MALoopbackDevice dev;
        QVERIFY(dev.init(false, ring, kRate));
        QVERIFY(dev.start());
        QByteArray got = collect(*ring, kBlock, 5000, true);
        QCOMPARE(got.size(), kBlock);
        dev.setPause(true);
        QTest::qWait(kDelayMs); // a block captured before the pause may still go in
        got += drain(*ring);
        const int held = got.size();
        QTest::qWait(4 * kDelayMs);
        QCOMPARE(drain(*ring).size(), 0);
        dev.setPause(false);
        QCOMPARE(dev.hasErr(), false);
        // SDL looks at a paused device once a period (a second here).
        got += collect(*ring, held + kBlock, 5000);
        QVERIFY(got.size() > held);
        // Whatever came is whole periods of the input, in order; the one that
        // was being recorded as the pause came may be gone.
        QCOMPARE(got.size() % kBlock, 0);
        int from = 0;
        for (int at = 0; at < got.size(); at += kBlock) {
            const int i = m_expected.indexOf(got.mid(at, kBlock), from);
            QVERIFY2(i >= 0 && i % kBlock == 0, qPrintable(QString::number(at)));
            from = i + kBlock;
        }
        dev.stop();
    }

    void putWaitsForRoomInsteadOfDropping()
    {
        // The consumer lags: nothing is taken for longer than the whole input
        // lasts, yet every period arrives once it starts taking.
        auto ring = makeRing();
        QVERIFY(ring);
        MALoopbackDevice dev;
        QVERIFY(dev.init(false, ring, kRate));
        QVERIFY(dev.start());
        QTest::qWait(6 * kDelayMs);
        const QByteArray got = collect(*ring, m_expected.size(), 10000);
        QVERIFY(got == m_expected);
        dev.stop();
    }

    void pauseDoesNotWaitForRoom()
    {
        // Nobody drains: the second period waits for room on the capture thread.
        auto ring = makeRing();
        QVERIFY(ring);
        MALoopbackDevice dev;
        QVERIFY(dev.init(false, ring, kRate));
        QVERIFY(dev.start());
        QTest::qWait(4 * kDelayMs);
        // Should pausing wait after all, closing the ring lets it return so the test can fail.
        std::atomic<bool> returned{false};
        std::thread rescue([&] {
            for (int i = 0; i < 200 && !returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ring->stop();
        });
        QElapsedTimer t;
        t.start();
        dev.setPause(true);
        const qint64 ms = t.elapsed();
        returned = true;
        rescue.join();
        QVERIFY2(ms < 250, qPrintable(QString("setPause took %1 ms").arg(ms)));
        dev.stop();
        QCOMPARE(dev.hasErr(), false);
    }

    void stopReleasesAProducerWaitingOnAClosedRing()
    {
        auto ring = makeRing();
        QVERIFY(ring);
        MALoopbackDevice dev;
        QVERIFY(dev.init(false, ring, kRate));
        QVERIFY(dev.start());
        QTest::qWait(4 * kDelayMs); // the ring is full, the puller waits for room
        ring->stop();
        dev.stop(); // returns: the closed ring ends the wait
        QCOMPARE(dev.hasErr(), false);
    }

    void secondInitLeavesErrorsAlone()
    {
        auto ring = makeRing();
        MALoopbackDevice dev;
        QVERIFY(dev.init(false, ring, kRate));
        dev.setHasErr(true);
        dev.setLastErr("kept");
        QSignalSpy hasErrSpy(&dev, &MALoopbackDevice::hasErrChanged);
        QSignalSpy lastErrSpy(&dev, &MALoopbackDevice::lastErrChanged);
        QVERIFY(!dev.init(true, ring, kRate));
        QCOMPARE(dev.hasErr(), true);
        QCOMPARE(dev.lastErr(), QString("kept"));
        QCOMPARE(hasErrSpy.count(), 0);
        QCOMPARE(lastErrSpy.count(), 0);
    }

    void noLoopbackDeviceGivesSpeakerMessage()
    {
        // The disk driver offers one capture device, which is no loopback source.
        QVERIFY(!MALoopbackDevice::hasVirtualLoopBackDev());
        MALoopbackDevice dev;
        QSignalSpy hasErrSpy(&dev, &MALoopbackDevice::hasErrChanged);
        QVERIFY(!dev.init(true, makeRing(), kRate));
        QCOMPARE(dev.hasErr(), true);
        QCOMPARE(hasErrSpy.count(), 1);
        QCOMPARE(dev.lastErr(),
                 QString("To get data from the speaker, please refer to <a href=\"" SONAVERT_WEBSITE
                         "/tutorial/allow-speaker-access-on-mac.html\">Here</a> to enable the settings on Mac."));
        QVERIFY(!dev.start()); // nothing prepared, and no new error
        QCOMPARE(hasErrSpy.count(), 1);
        // A failed init prepared nothing, so the object may try again.
        QVERIFY(dev.init(false, makeRing(), kRate));
        QCOMPARE(dev.hasErr(), false);
        QCOMPARE(dev.lastErr(), QString());
    }

    void startAndPauseWithoutDevice()
    {
        MALoopbackDevice dev;
        QVERIFY(!dev.start());
        dev.setPause(true);
        dev.setPause(false);
        dev.stop();
        QCOMPARE(dev.hasErr(), false);
        QCOMPARE(dev.lastErr(), QString());
    }
};

QTEST_GUILESS_MAIN(TestMALoopbackDevice)
#include "tst_maloopbackdevice.moc"
