// Playback through SDL's disk driver: what the device is given lands in a file,
// in real time, so both the bytes and the timing of the end can be checked.
#include "speech/VoskPlaybackMgr.h"
#include "speech/VoskPlaybackNotif.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Sample rate shared by the header, the tone, every init call and the timing maths. At 16-bit
// mono, one second is 32000 bytes and one millisecond is 32 bytes.
constexpr int kRate = 16000;

// Builds a 44-byte WAV header for 16-bit mono PCM at kRate. The RIFF size counts everything after
// its own 8 bytes, so 48000 bytes of PCM give 48036. The byte rate is 32000 and the block align is
// 2.
QByteArray header(int pcmBytes)
{
    QByteArray h(44, '\0');
    // WAV fields are little-endian, so both writers store at a byte offset into the zero-filled
    // buffer regardless of host order.
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    put32(4, quint32(pcmBytes + 36));
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    // fmt chunk of 16 bytes, format 1 (integer PCM), one channel.
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kRate);
    put32(28, kRate * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    put32(40, quint32(pcmBytes));
    return h;
}

// A tone riding on an offset: no sample is ever 0, so the sound can be told
// from the silence the device writes around it.
QByteArray tone(int samples, double hz)
{
    // Two bytes per sample; every byte is written by the loop, so no fill is needed.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // At i = 0 the sine is 0, so v is 3000. The wave swings between 1000 and 5000, which keeps
        // every sample away from 0.
        const qint16 v = qint16(3000 + std::lround(2000 * std::sin(2 * M_PI * hz * i / kRate)));
        qToLittleEndian<qint16>(v, pcm.data() + 2 * i);
    }
    return pcm;
}

// Decodes little-endian 16-bit samples; a trailing odd byte is dropped by the integer division.
QVector<qint16> samplesOf(const QByteArray& raw)
{
    QVector<qint16> s(raw.size() / 2);
    for (int i = 0; i < s.size(); ++i)
        s[i] = qFromLittleEndian<qint16>(raw.constData() + 2 * i);
    return s;
}

// The stretch between the first and the last non-zero sample, and whether
// everything outside it is silence.
QByteArray sounding(const QByteArray& out)
{
    // Zeros inside the stretch are kept, and only leading and trailing zero samples are cut. For
    // all-zero or empty input, first ends one past last, and the result is empty.
    int first = 0;
    int last = out.size() / 2 - 1;
    const auto s = samplesOf(out);
    while (first <= last && s[first] == 0)
        ++first;
    while (last >= first && s[last] == 0)
        --last;
    return out.mid(first * 2, (last - first + 1) * 2);
}

// Drops every zero sample wherever it lies, so silence the device wrote during a pause vanishes.
// This relies on tone() never producing 0.
QByteArray withoutZeros(const QByteArray& out)
{
    QByteArray r;
    const auto s = samplesOf(out);
    for (qint16 v : s) {
        if (v != 0) {
            char b[2];
            qToLittleEndian<qint16>(v, b);
            r.append(b, 2);
        }
    }
    return r;
}

} // namespace

// Runs VoskPlaybackMgr against SDL's disk driver: each test plays a byte range of data.wav and
// checks the playEnded reports, their timing and the bytes that reached out.raw.
class TestVoskPlaybackMgr : public QObject
{
    Q_OBJECT

private:
    // Holds data.wav and out.raw for the whole run; both go when the object is destroyed.
    QTemporaryDir m_dir;
    QByteArray m_pcm; // PCM of data.wav
    QString m_wav;
    // File the disk driver writes device output to, named through SDL_DISKAUDIOFILE.
    QString m_out;

    // An absent file, as when nothing has been played since init(), reads as empty.
    QByteArray output() const
    {
        QFile f(m_out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both variables are set here, before any test creates a manager, so the audio device that
        // later opens uses the disk driver and this file.
        qputenv("SDL_AUDIODRIVER", "disk");
        QVERIFY(m_dir.isValid());
        m_out = m_dir.filePath("out.raw");
        qputenv("SDL_DISKAUDIOFILE", m_out.toLocal8Bit());
        // 24000 samples, which is 48000 bytes of PCM.
        m_pcm = tone(kRate * 3 / 2, 440); // 1.5 s
        m_wav = m_dir.filePath("data.wav");
        QFile f(m_wav);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(header(m_pcm.size()) + m_pcm);
    }

    // Runs before each test so output() sees only that test's playback.
    void init() { QFile::remove(m_out); }

    // Offsets are bytes into the PCM. For 10000..14001 the odd last byte is not played, leaving
    // 4000 bytes. For 40000..90000 only 8000 bytes remain before the 48000-byte end.
    void playsExactBytesAndEndsOnce_data()
    {
        QTest::addColumn<qint64>("fstart");
        QTest::addColumn<qint64>("fend");
        QTest::addColumn<qint64>("played"); // bytes the file holds for the range
        QTest::newRow("first second") << qint64(0) << qint64(32000) << qint64(32000);
        QTest::newRow("odd-sized stretch inside") << qint64(10000) << qint64(14001) << qint64(4000);
        QTest::newRow("range past the end") << qint64(40000) << qint64(90000) << qint64(8000);
    }
    void playsExactBytesAndEndsOnce()
    {
        QFETCH(qint64, fstart);
        QFETCH(qint64, fend);
        QFETCH(qint64, played);
        VoskPlaybackMgr mgr;
        mgr.init(m_wav, kRate);
        VoskPlaybackNotif notif;
        QSignalSpy ended(&notif, &VoskPlaybackNotif::playEnded);
        QElapsedTimer t;
        t.start();
        mgr.play(fstart, fend, &notif);
        QVERIFY(ended.wait(5000));
        const qint64 ms = t.elapsed();
        // For example, 32000 bytes give 1000 ms and 4000 bytes give 125 ms.
        const qint64 durationMs = played * 1000 / (kRate * 2);
        // Not before the sound is out (one device period of slack), and
        // well within half a second of its end.
        QVERIFY2(ms >= durationMs - 40, qPrintable(QString::number(ms)));
        QVERIFY2(ms <= durationMs + 500, qPrintable(QString::number(ms)));
        // The first argument is the error flag and the second the error text; a normal end has no
        // error and no text.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        QCOMPARE(ended.at(0).at(1).toString(), QString());

        const QByteArray out = output();
        // The sound must be exactly the requested slice, neither shifted nor padded nor cut.
        QCOMPARE(sounding(out), m_pcm.mid(int(fstart), int(played)));
        // Only whole 16-bit samples reach the device.
        QCOMPARE(out.size() % 2, 0);

        // A stop after the end must not report again, even after events have had time to run.
        mgr.stop(); // the request is over: nothing more to report
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
    }

    void pauseHoldsResumeContinues()
    {
        VoskPlaybackMgr mgr;
        mgr.init(m_wav, kRate);
        VoskPlaybackNotif notif;
        QSignalSpy ended(&notif, &VoskPlaybackNotif::playEnded);
        // 8000 bytes is 4000 samples.
        mgr.play(0, 8000, &notif); // 250 ms
        // Paused after about 80 ms, with about 170 ms of sound still to come.
        QTest::qWait(80);
        mgr.pause();
        // Longer than the rest of the stretch would have taken.
        QVERIFY(!ended.wait(600));
        mgr.resume();
        QVERIFY(ended.wait(2000));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        // Silence where it was paused, every sample played once.
        QCOMPARE(withoutZeros(output()), m_pcm.left(8000));
    }

    void stopEndsAtOnce()
    {
        VoskPlaybackMgr mgr;
        mgr.init(m_wav, kRate);
        VoskPlaybackNotif notif;
        QSignalSpy ended(&notif, &VoskPlaybackNotif::playEnded);
        // One second of sound, stopped after about 100 ms.
        mgr.play(0, 32000, &notif);
        QTest::qWait(100);
        mgr.stop();
        // No wait before checking: stop() reports the end before it returns, and without an error.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        const QByteArray part = sounding(output());
        QVERIFY(part.size() < 32000);
        // What was heard must be a true prefix of the stretch, ending wherever the stop fell.
        QCOMPARE(part, m_pcm.left(part.size()));
        QVERIFY(!ended.wait(1200)); // nor later, when the stretch would have ended
    }

    // A second play() takes over: the first request is ended, without an error, before play()
    // returns, and only the second range is expected to sound.
    void secondPlayEndsFirstFirst()
    {
        VoskPlaybackMgr mgr;
        mgr.init(m_wav, kRate);
        VoskPlaybackNotif first;
        VoskPlaybackNotif second;
        QStringList order;
        connect(&first, &VoskPlaybackNotif::playEnded, this, [&] { order << "first"; });
        connect(&second, &VoskPlaybackNotif::playEnded, this, [&] { order << "second"; });
        QSignalSpy firstEnded(&first, &VoskPlaybackNotif::playEnded);
        QSignalSpy secondEnded(&second, &VoskPlaybackNotif::playEnded);
        mgr.play(0, 32000, &first);
        QTest::qWait(50);
        mgr.play(16000, 24000, &second);
        // Checked with no event loop run in between, so the first end was delivered synchronously
        // inside the second play().
        QCOMPARE(order, QStringList{"first"});
        QCOMPARE(firstEnded.at(0).at(0).toBool(), false);
        QCOMPARE(firstEnded.at(0).at(1).toString(), QString());
        QVERIFY(secondEnded.wait(2000));
        QCOMPARE(order, QStringList({"first", "second"}));
        QCOMPARE(firstEnded.count(), 1);
        QCOMPARE(sounding(output()), m_pcm.mid(16000, 8000));
    }

    // At 1.5 and 2, one second of source plays in about 0.667 s and 0.5 s. At 0.5, 8000 bytes
    // (0.25 s) stretch to 0.5 s.
    void speedChangesDuration_data()
    {
        QTest::addColumn<float>("speed");
        QTest::addColumn<int>("bytes");
        QTest::newRow("1.5") << 1.5f << 32000;
        QTest::newRow("2") << 2.0f << 32000;
        QTest::newRow("0.5") << 0.5f << 8000;
    }
    void speedChangesDuration()
    {
        QFETCH(float, speed);
        QFETCH(int, bytes);
        VoskPlaybackMgr mgr;
        mgr.init(m_wav, kRate);
        mgr.setSpeed(speed);
        VoskPlaybackNotif notif;
        QSignalSpy ended(&notif, &VoskPlaybackNotif::playEnded);
        QElapsedTimer t;
        t.start();
        mgr.play(0, bytes, &notif);
        QVERIFY(ended.wait(5000));
        // For example, 32000 / 2 / 16000 / 1.5 gives about 0.667 s.
        const double expected = bytes / 2.0 / kRate / speed;
        const double secs = t.elapsed() / 1000.0;
        QVERIFY2(secs >= expected - 0.05 && secs <= expected + 0.4, qPrintable(QString::number(secs)));

        // As many samples as resampling gives, and a smooth tone: a jump
        // larger than the faster tone's steepest slope would be a click.
        const auto out = samplesOf(sounding(output()));
        // Output sample count is source samples over speed, so at speed 2, 32000 bytes give 8000
        // samples.
        const double want = bytes / 2.0 / speed;
        QVERIFY2(std::abs(out.size() - want) <= 2, qPrintable(QString::number(out.size())));
        // The tone is amplitude 2000 at 440 Hz, raised to 440·speed by resampling. Its largest
        // step per sample is 2000·2π·f/rate, about 346 at speed 1 and 691 at speed 2.
        const double maxStep = 2000 * 2 * M_PI * 440 * speed / kRate;
        // The first and last 40 samples are left out of the smoothness check.
        for (int i = 40; i < out.size() - 40; ++i)
            QVERIFY2(std::abs(out[i] - out[i - 1]) <= maxStep * 1.1 + 4, qPrintable(QString::number(i)));
    }

    void speedChangeAppliesToPlayingStretch()
    {
        VoskPlaybackMgr mgr;
        mgr.init(m_wav, kRate);
        VoskPlaybackNotif notif;
        QSignalSpy ended(&notif, &VoskPlaybackNotif::playEnded);
        // 48000 bytes is all of data.wav.
        mgr.play(0, 48000, &notif); // 1.5 s at normal speed
        QTest::qWait(300);
        mgr.setSpeed(2.0f);
        QElapsedTimer t;
        t.start();
        QVERIFY(ended.wait(5000));
        // About 1.2 s left at normal speed, so about 0.6 s at double speed.
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        // The speed set during playback is kept by the manager.
        QCOMPARE(mgr.speed(), 2.0f);
    }

    void speedIsClamped_data()
    {
        QTest::addColumn<float>("given");
        QTest::addColumn<float>("stored");
        // Zero, negative and NaN speeds all become kMinSpeed, and huge ones kMaxSpeed. In-range
        // values are stored unchanged.
        QTest::newRow("zero") << 0.0f << VoskPlaybackMgr::kMinSpeed;
        QTest::newRow("negative") << -1.0f << VoskPlaybackMgr::kMinSpeed;
        QTest::newRow("not a number") << float(std::nan("")) << VoskPlaybackMgr::kMinSpeed;
        QTest::newRow("huge") << 1e9f << VoskPlaybackMgr::kMaxSpeed;
        QTest::newRow("normal") << 1.5f << 1.5f;
    }
    void speedIsClamped()
    {
        QFETCH(float, given);
        QFETCH(float, stored);
        VoskPlaybackMgr mgr;
        // setSpeed needs no init() or device.
        mgr.setSpeed(given);
        QCOMPARE(mgr.speed(), stored);
    }

    void failuresEndTheRequest_data()
    {
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<qint64>("fstart");
        QTest::addColumn<qint64>("fend");
        QTest::addColumn<QString>("err");
        // The length is fend − fstart, so equal, reversed or over-long ranges fail before any file
        // access. 0x40000001 is one byte past 1 GiB.
        QTest::newRow("length 0") << false << qint64(100) << qint64(100)
                                  << "VoskPlaybackMgr::play, invalid data length 0.";
        QTest::newRow("end before start")
            << false << qint64(200) << qint64(100) << "VoskPlaybackMgr::play, invalid data length -100.";
        QTest::newRow("too long") << false << qint64(0) << qint64(0x40000001)
                                  << "VoskPlaybackMgr::play, invalid data length 1073741825.";
        QTest::newRow("negative start") << false << qint64(-10) << qint64(100)
                                        << "VoskPlaybackMgr::play, invalid start offset -10.";
        // The range is valid, so the failure only comes when the bytes are loaded from a start
        // past the data.
        QTest::newRow("start past the end")
            << false << qint64(1000000) << qint64(1000100) << "VoskPlaybackMgr::play, loadMem failed";
        QTest::newRow("missing file") << true << qint64(0) << qint64(100) << "";
    }
    void failuresEndTheRequest()
    {
        QFETCH(bool, missingFile);
        QFETCH(qint64, fstart);
        QFETCH(qint64, fend);
        QFETCH(QString, err);
        // A path under a missing folder cannot be opened. The expected text is built from QFile's
        // own errorString, so it matches the platform's message.
        const QString path = missingFile ? m_dir.filePath("missing/data.wav") : m_wav;
        if (missingFile) {
            QFile f(path);
            QVERIFY(!f.open(QIODevice::ReadOnly));
            err = "VoskPlaybackMgr::play failed. " + f.errorString();
        }
        VoskPlaybackMgr mgr;
        mgr.init(path, kRate);
        VoskPlaybackNotif notif;
        QSignalSpy ended(&notif, &VoskPlaybackNotif::playEnded);
        mgr.play(fstart, fend, &notif);
        // Failures are reported synchronously, with the error flag set and the message as text.
        QCOMPARE(ended.count(), 1); // at once, before play returns
        QCOMPARE(ended.at(0).at(0).toBool(), true);
        QCOMPARE(ended.at(0).at(1).toString(), err);
        mgr.stop(); // a failed play leaves no current request
        QCOMPARE(ended.count(), 1);

        // The manager still plays afterwards.
        VoskPlaybackNotif next;
        QSignalSpy nextEnded(&next, &VoskPlaybackNotif::playEnded);
        // Re-initialising the same manager after a failure must give working playback.
        mgr.init(m_wav, kRate);
        // 1600 bytes is 50 ms.
        mgr.play(0, 1600, &next);
        QVERIFY(nextEnded.wait(2000));
        QCOMPARE(nextEnded.at(0).at(0).toBool(), false);
    }

    void playWithoutNotifier()
    {
        VoskPlaybackMgr mgr;
        mgr.init(m_wav, kRate);
        // A zero-length range with no notifier must neither crash nor report.
        mgr.play(5, 5, nullptr); // fails silently
        mgr.play(0, 1600, nullptr);
        QTest::qWait(200);
        mgr.stop();
        // Only the valid 1600-byte request reached the device.
        QCOMPARE(sounding(output()), m_pcm.left(1600));
    }

    void notifierReportsOnce()
    {
        VoskPlaybackNotif notif;
        QSignalSpy ended(&notif, &VoskPlaybackNotif::playEnded);
        // Only the first call reports; the later one is ignored even with different arguments.
        notif.notifyEnded(true, "first");
        notif.notifyEnded(false, "second");
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(1).toString(), QString("first"));

        // Two threads racing to end the same requests: one report each.
        for (int round = 0; round < 200; ++round) {
            VoskPlaybackNotif n;
            std::atomic<int> reports{0};
            // A direct connection runs the slot on whichever thread emits, so the counter is
            // atomic.
            connect(
                &n, &VoskPlaybackNotif::playEnded, &n, [&] { ++reports; }, Qt::DirectConnection);
            std::thread a([&] { n.notifyEnded(false, QString()); });
            std::thread b([&] { n.notifyEnded(false, QString()); });
            a.join();
            b.join();
            QCOMPARE(reports.load(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestVoskPlaybackMgr)
#include "tst_voskplaybackmgr.moc"
