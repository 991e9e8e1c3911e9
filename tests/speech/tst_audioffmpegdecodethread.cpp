/*
 * Tests AudioFFMpegDecodeThread on files made in initTestCase with ffmpeg, sox and espeak-ng.
 * decode() runs the thread as the controller does, with a ring buffer drained by a consumer
 * thread, and gathers the bytes, progress reports and final flags into an Outcome. Most checks
 * compare that output with what the ffmpeg command line makes of the same file, as mono 16 kHz
 * s16. The same binary also runs as a child process: when TST_DECODE_ONE is set, main decodes only
 * that file and prints its peak memory, time and error, so absurdSampleRateRefusedQuickly can
 * measure one decode alone.
 */
#include "speech/AudioFFMpegDecodeThread.h"
#include "speech/RingBuffer.h"

#include "SpeechSynth.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The three arguments of one progress signal: position, total and milliseconds.
struct Progress
{
    qint64 cur, total, msecs;
};

// What one decode produced: its output bytes, every progress report, and the thread's final state.
struct Outcome
{
    QByteArray pcm;
    QVector<Progress> reports;
    bool finished = false;
    bool hasErr = false;
    bool reachedEnd = false;
    QString lastErr;
};

// Runs one decoder the way the controller does: a 64,000-byte ring drained by
// a consumer thread, closed when the decoder has finished.
Outcome decode(const QString& path, qint64 skip = 0, bool stopFirst = false, qint64 skipBytes = 0)
{
    // The ring holds 64,000 bytes, about two seconds at 32,000 bytes per second of mono 16 kHz
    // s16. If init fails, the outcome is returned empty with finished false.
    auto ring = QSharedPointer<RingBuffer>::create();
    Outcome out;
    if (!ring->init(64000))
        return out;
    AudioFFMpegDecodeThread dec;
    dec.init(ring, path, 16000, AV_SAMPLE_FMT_S16);
    dec.convertSkip = skip;
    dec.skipBytes = skipBytes;
    // Setting the stop request before start lets a test see what the thread does when asked to
    // stop before it reads anything.
    if (stopFirst)
        dec.stopRequested = 1;
    // The test thread is blocked in wait() and runs no event loop, so a queued signal would not
    // arrive in time. A direct connection runs the lambda on the decoder thread instead. There it
    // touches only reports, while the consumer thread touches only pcm.
    QObject::connect(
        &dec, &AudioFFMpegDecodeThread::progress, &dec,
        [&out](qlonglong c, qlonglong t, qlonglong m) {
            out.reports.push_back({c, t, m});
        },
        Qt::DirectConnection);

    std::thread consumer([&] {
        char buf[4096];
        for (;;) {
            // A blocking get returns a negative count once the ring is stopped, which ends the
            // consumer loop.
            const int n = ring->get(buf, sizeof buf, true);
            if (n < 0)
                break;
            out.pcm.append(buf, n);
        }
    });
    dec.start(QThread::LowPriority);
    // finished stays false if the thread is still running after 120 s.
    out.finished = dec.wait(120000);
    // The ring must be stopped before the join. Otherwise the consumer would stay blocked in get
    // and the join would never return.
    ring->stop();
    consumer.join();
    out.hasErr = dec.hasErr;
    out.reachedEnd = dec.reachedEnd;
    out.lastErr = dec.lastErr;
    return out;
}

bool run(const QString& program, const QStringList& args, QByteArray* stdOut = nullptr)
{
    // When stdout is wanted, stderr is kept apart so it cannot mix into the captured PCM.
    QProcess p;
    p.setProcessChannelMode(stdOut ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p.start(program, args);
    // A process that takes longer than 120 s counts as a failure, as does a crash or a non-zero
    // exit.
    if (!p.waitForFinished(120000))
        return false;
    if (stdOut)
        *stdOut = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    return true;
}

bool ffmpeg(const QStringList& args)
{
    // -y overwrites existing outputs, so the fixtures can be remade in the same folder.
    return run("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
}

// What the command-line tool makes of the first audio stream.
QByteArray referencePcm(const QString& path)
{
    // Downmixes to mono at 16 kHz, like the thread's output. If the tool fails, the result is
    // empty, which decodesFormats rejects.
    QByteArray pcm;
    run("ffmpeg", {"-loglevel", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "16000", "-f", "s16le", "-"},
        &pcm);
    return pcm;
}

// Largest sample difference over the common length of two s16 streams.
int maxSampleDiff(const QByteArray& a, const QByteArray& b)
{
    // Compares sample by sample over the shorter stream: 70,000 bytes against 69,998 bytes gives
    // 34,999 samples.
    const int n = int(qMin(a.size(), b.size()) / 2);
    const auto* x = reinterpret_cast<const qint16*>(a.constData());
    const auto* y = reinterpret_cast<const qint16*>(b.constData());
    int worst = 0;
    for (int i = 0; i < n; ++i)
        worst = qMax(worst, std::abs(int(x[i]) - int(y[i])));
    return worst;
}

const char* const kDecodeOneEnv = "TST_DECODE_ONE";

// Child process: decodes one file and prints its error text and its peak memory in kB.
int decodeOne(const QString& path)
{
    // Runs in the child process, so getrusage reports the peak of this single decode only.
    QElapsedTimer t;
    t.start();
    const Outcome out = decode(path);
    const qint64 ms = t.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("%ld\n%lld\n%s\n", usage.ru_maxrss, ms, out.lastErr.toUtf8().constData());
    // The exit code is 0 only when the thread reported an error, because the parent expects the
    // file to be refused.
    return out.hasErr ? 0 : 1;
}

// A WAV header claiming `rate`, followed by `dataBytes` of silence.
QByteArray wavWithRate(quint32 rate, int dataBytes)
{
    // Builds a 44-byte little-endian header: RIFF size 36 + data, a 16-byte fmt chunk with format
    // 1, one channel, the rate, byte rate rate * 2, block align 2 and 16 bits per sample. With
    // 2048 data bytes the file is 2092 bytes long.
    QByteArray h;
    auto u32 = [&h](quint32 v) {
        for (int i = 0; i < 4; ++i)
            h.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&h](quint16 v) {
        h.append(char(v & 0xff));
        h.append(char(v >> 8));
    };
    h.append("RIFF");
    u32(quint32(36 + dataBytes));
    h.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    h.append("data");
    u32(quint32(dataBytes));
    return h + QByteArray(dataBytes, '\0');
}

} // namespace

// Covers decoding of many formats, resuming by input position and by output bytes, stopping,
// refused inputs, and a header with an absurd sample rate.
class TestAudioFFMpegDecodeThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesFormats_data();
    void decodesFormats();
    void videoOnlyFileEndsWithoutAudio();
    void missingFileFails();
    void stopBeforeStartReadsNothing();
    void closedRingReleasesBlockedPut();
    void resumeSkipsConvertedInput_data();
    void resumeSkipsConvertedInput();
    void indirectInputRefused_data();
    void indirectInputRefused();
    void outputSkipContinuesExactly_data();
    void outputSkipContinuesExactly();
    void absurdSampleRateRefusedQuickly();

private:
    // Each fixture lives in the temporary folder and is removed with it.
    QString fx(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestAudioFFMpegDecodeThread::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The refused playlists would print the whole list of allowed formats.
    av_log_set_level(AV_LOG_FATAL);
    // Left and right differ so a wrong channel copy shows in the mono mix.
    const QString stereo = "sine=f=440:r=44100:d=%1[l];sine=f=1000:r=44100:d=%1[r];"
                           "[l][r]amerge=inputs=2";
    // sine.wav (3.5 s) is the source for the compressed fixtures below, so it must be made first.
    // long.wav (10.5 s) is long enough to fill the ring.
    QVERIFY(ffmpeg({"-filter_complex", stereo.arg(3.5), "-c:a", "pcm_s16le", fx("sine.wav")}));
    QVERIFY(ffmpeg({"-filter_complex", stereo.arg(10.5), "-c:a", "pcm_s16le", fx("long.wav")}));
    QVERIFY(ffmpeg({"-i", fx("sine.wav"), "-c:a", "libmp3lame", "-b:a", "128k", fx("sine.mp3")}));
    QVERIFY(ffmpeg({"-i", fx("sine.wav"), "-c:a", "libopus", "-b:a", "64k", fx("sine.opus")}));
    QVERIFY(ffmpeg({"-i", fx("sine.wav"), "-c:a", "libopus", fx("sine.webm")}));
    // These two containers give their packets no duration.
    QVERIFY(ffmpeg({"-i", fx("sine.wav"), "-c:a", "libvorbis", fx("sine.nut")}));
    QVERIFY(ffmpeg({"-i", fx("sine.wav"), "-c:a", "libopus", fx("sine.caf")}));
    // Frames of 16,384 samples at 8 kHz: two seconds each, longer than a chunk.
    QVERIFY(ffmpeg({"-filter_complex",
                    "sine=f=300:r=8000:d=5.5[l];sine=f=700:r=8000:d=5.5[r];"
                    "[l][r]amerge=inputs=2",
                    "-c:a", "flac", "-frame_size", "16384", fx("big.flac")}));
    // The second stream is longer and stereo: decoding it instead shows.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=44100:d=2.5", "-filter_complex", stereo.arg(5.5) + "[s]", "-map",
                    "0:a", "-map", "[s]", "-c:a", "libvorbis", fx("two.mkv")}));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x64:rate=10", "-c:v", "mpeg4", fx("video.mkv")}));
    // Raw AAC whose channels and rate change half-way.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1.5", "-c:a", "aac", "-f", "adts", fx("a.aac")}));
    // ADTS repeats its header on every frame, so joining the two raw files byte for byte gives a
    // stream that changes from 22.05 kHz mono to 48 kHz stereo at the join.
    QVERIFY(
        ffmpeg({"-f", "lavfi", "-i", "sine=f=660:r=48000:d=2", "-ac", "2", "-c:a", "aac", "-f", "adts", fx("b.aac")}));
    {
        // The files are closed at the end of this block, before change.aac is decoded.
        QFile a(fx("a.aac")), b(fx("b.aac")), out(fx("change.aac"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(a.readAll() + b.readAll());
    }
    // Makes a 48 kHz, 24-bit stereo AIFF with sox, a different encoder from the ffmpeg-made
    // fixtures.
    QVERIFY(run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "24", fx("tone.aiff"), "synth", "2.5", "sine", "300",
                        "sine", "500"}));
    // espeak-ng's default voice and speed.
    QVERIFY(synth::speakWav(fx("speech.wav"), "The quick brown fox jumps over the lazy dog.", "en", 175));
}

void TestAudioFFMpegDecodeThread::decodesFormats_data()
{
    QTest::addColumn<QString>("file");
    // One report per full second of input plus the final one; -1 when the
    // length is not known beforehand.
    QTest::addColumn<int>("reports");
    // Whether the stream's own length is known exactly; a Matroska track
    // without one is measured by the whole container (here the longer second
    // stream), raw AAC by an estimate from its bit rate.
    QTest::addColumn<bool>("coversTotal");
    // Bytes compared sample by sample with the command-line tool (-1: all).
    // Across a format change the two may place the resampler's tail apart.
    QTest::addColumn<int>("samePrefix");

    // 3.5 s gives three full seconds plus the final report, so 4 reports. big.flac (5.5 s) gives
    // 6, and two.mkv's first stream and tone.aiff (2.5 s each) give 3.
    QTest::newRow("wav 44.1 kHz stereo") << "sine.wav" << 4 << true << -1;
    QTest::newRow("mp3 (planar float)") << "sine.mp3" << 4 << true << -1;
    QTest::newRow("ogg opus") << "sine.opus" << 4 << true << -1;
    QTest::newRow("webm opus") << "sine.webm" << 4 << true << -1;
    QTest::newRow("nut vorbis, packets without duration") << "sine.nut" << 4 << true << -1;
    QTest::newRow("caf opus, packets without duration") << "sine.caf" << 4 << true << -1;
    QTest::newRow("flac, frames longer than a chunk") << "big.flac" << 6 << true << -1;
    QTest::newRow("mkv, first of two audio streams") << "two.mkv" << 3 << false << -1;
    // 44,800 bytes is 1.4 s of output, inside the first 1.5 s part before the format change.
    QTest::newRow("adts aac, format change mid-stream") << "change.aac" << -1 << false << 44800;
    QTest::newRow("aiff 48 kHz 24-bit (sox)") << "tone.aiff" << 3 << true << -1;
    QTest::newRow("speech wav 22.05 kHz mono (espeak-ng)") << "speech.wav" << -1 << true << -1;
}

void TestAudioFFMpegDecodeThread::decodesFormats()
{
    QFETCH(QString, file);
    QFETCH(int, reports);
    QFETCH(bool, coversTotal);
    QFETCH(int, samePrefix);

    const QByteArray ref = referencePcm(fx(file));
    QVERIFY(!ref.isEmpty());
    const Outcome out = decode(fx(file));
    QVERIFY(out.finished);
    QVERIFY2(!out.hasErr, qPrintable(out.lastErr));
    QVERIFY(out.reachedEnd);

    QCOMPARE(out.pcm.size() % 2, 0);
    // The length may differ from the reference by at most 1%. For 3.5 s, the reference of 112,000
    // bytes allows ±1,120 bytes.
    QVERIFY2(std::abs(out.pcm.size() - ref.size()) <= ref.size() / 100,
             qPrintable(QString("%1 bytes, reference %2").arg(out.pcm.size()).arg(ref.size())));
    const QByteArray ours = samePrefix < 0 ? out.pcm : out.pcm.left(samePrefix);
    const QByteArray theirs = samePrefix < 0 ? ref : ref.left(samePrefix);
    // Allows a difference of at most 64 per sample, over the whole output or over the row's
    // prefix.
    QVERIFY2(maxSampleDiff(ours, theirs) <= 64, qPrintable(QString("max diff %1").arg(maxSampleDiff(ours, theirs))));

    if (reports >= 0)
        QCOMPARE(out.reports.size(), reports);
    // Every row in the table must produce at least one report, even rows whose report count is not
    // fixed.
    QVERIFY(!out.reports.isEmpty());
    qint64 prev = 0;
    for (const Progress& p : out.reports) {
        QVERIFY(p.cur >= prev);
        QVERIFY(p.total > 0);
        QVERIFY(p.msecs > 0);
        prev = p.cur;
    }
    // Before the last one the reports follow the packets, which cover the stream only roughly.
    if (out.reports.size() > 1) {
        const Progress before = out.reports.at(out.reports.size() - 2);
        // The second-to-last position may overshoot the total by at most 2% when the stream's
        // length is known exactly.
        QVERIFY2(!coversTotal || before.cur * 100 <= before.total * 102,
                 qPrintable(QString("cur %1 total %2").arg(before.cur).arg(before.total)));
    }
    // A file decoded to its end reports its whole length, so the conversion shows 100 %.
    const Progress last = out.reports.last();
    // The final report must equal the total exactly, even where the earlier reports were only
    // rough.
    QCOMPARE(last.cur, last.total);
}

void TestAudioFFMpegDecodeThread::videoOnlyFileEndsWithoutAudio()
{
    // A file with no audio stream counts as decoded to its end: no error, no bytes and no
    // progress.
    const Outcome out = decode(fx("video.mkv"));
    QVERIFY(out.finished);
    QVERIFY2(!out.hasErr, qPrintable(out.lastErr));
    QVERIFY(out.reachedEnd);
    QCOMPARE(out.pcm.size(), 0);
    QCOMPARE(out.reports.size(), 0);
}

void TestAudioFFMpegDecodeThread::missingFileFails()
{
    const Outcome out = decode(fx("no-such-file.mp3"));
    QVERIFY(out.finished);
    QVERIFY(out.hasErr);
    // A missing file fails at open, and that failure is passed through as the error text.
    QCOMPARE(out.lastErr, QString("avformat_open_input failed, return -2."));
    QVERIFY(!out.reachedEnd);
    QCOMPARE(out.pcm.size(), 0);
    QCOMPARE(out.reports.size(), 0);
}

void TestAudioFFMpegDecodeThread::stopBeforeStartReadsNothing()
{
    // With the stop already requested, the thread ends without error, without output and without
    // counting as reaching the end.
    const Outcome out = decode(fx("sine.wav"), 0, true);
    QVERIFY(out.finished);
    QVERIFY(!out.hasErr);
    QVERIFY(!out.reachedEnd);
    QCOMPARE(out.pcm.size(), 0);
    QCOMPARE(out.reports.size(), 0);
}

void TestAudioFFMpegDecodeThread::closedRingReleasesBlockedPut()
{
    auto ring = QSharedPointer<RingBuffer>::create();
    QVERIFY(ring->init(64000));
    AudioFFMpegDecodeThread dec;
    // long.wav is 10.5 s long, so the decoder cannot finish before the ring fills.
    dec.init(ring, fx("long.wav"), 16000, AV_SAMPLE_FMT_S16);
    std::atomic<int> reports{0};
    connect(
        &dec, &AudioFFMpegDecodeThread::progress, &dec, [&reports] { ++reports; }, Qt::DirectConnection);
    dec.start();
    // Nobody drains: two chunks fill the ring, the third blocks in put.
    QTRY_VERIFY_WITH_TIMEOUT(reports.load() >= 2, 20000);
    // The short wait gives a third report time to appear if the blocked put had not really stopped
    // the decoder.
    QTest::qWait(100);
    QVERIFY(dec.isRunning());
    ring->stop();
    // Stopping the ring must release the blocked put, so the thread ends in time without counting
    // as reaching the end.
    QVERIFY(dec.wait(5000));
    QVERIFY(!dec.reachedEnd);
    QVERIFY2(!dec.hasErr, qPrintable(dec.lastErr));
    // The chunk that was blocked when the ring stopped must not produce a progress report.
    QCOMPARE(reports.load(), 2);
}

void TestAudioFFMpegDecodeThread::resumeSkipsConvertedInput_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("wav") << "sine.wav";
    QTest::newRow("mp3") << "sine.mp3";
    QTest::newRow("mkv (millisecond time base)") << "two.mkv";
    QTest::newRow("nut, positions from sample counts") << "sine.nut";
}

void TestAudioFFMpegDecodeThread::resumeSkipsConvertedInput()
{
    QFETCH(QString, file);
    const Outcome full = decode(fx(file));
    QVERIFY(full.reachedEnd);
    QVERIFY(full.reports.size() >= 3);
    // The second report comes after the second full second of input, so the resumed run skips
    // about two seconds.
    const qint64 skip = full.reports.at(1).cur;

    const Outcome resumed = decode(fx(file), skip);
    QVERIFY2(!resumed.hasErr, qPrintable(resumed.lastErr));
    QVERIFY(resumed.reachedEnd);
    QVERIFY(!resumed.reports.isEmpty());
    QVERIFY(resumed.reports.first().cur > skip);
    // A resumed run must still end at the same position and total as the full run.
    QCOMPARE(resumed.reports.last().cur, full.reports.last().cur);
    QCOMPARE(resumed.reports.last().total, full.reports.last().total);
    // About two seconds (2 x 32,000 bytes) fewer.
    const int missing = full.pcm.size() - resumed.pcm.size();
    // Two seconds is 64,000 bytes, so the window of 60,000 to 68,000 bytes allows for packet
    // boundaries.
    QVERIFY2(missing > 60000 && missing < 68000, qPrintable(QString::number(missing)));
}

void TestAudioFFMpegDecodeThread::indirectInputRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    // A concat list and HLS playlists that point to a local or a network file must all be refused
    // at open.
    QTest::newRow("concat list naming a file beside it")
        << QByteArray("list.ffconcat") << QByteArray("ffconcat version 1.0\nfile 'sine.wav'\n");
    QTest::newRow("playlist naming a local segment")
        << QByteArray("list.m3u8")
        << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:3.5,\n"
                      "sine.wav\n#EXT-X-ENDLIST\n");
    QTest::newRow("playlist naming a network segment")
        << QByteArray("net.m3u8")
        << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:3.5,\n"
                      "http://127.0.0.1:9/seg.ts\n#EXT-X-ENDLIST\n");
}

void TestAudioFFMpegDecodeThread::indirectInputRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFile f(fx(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    const Outcome out = decode(f.fileName());
    QVERIFY(out.finished);
    QCOMPARE(out.pcm.size(), 0);
    QVERIFY(!out.reachedEnd);
    QVERIFY(out.hasErr);
    // Only the prefix is checked, because the returned code can differ between these inputs.
    QVERIFY2(out.lastErr.startsWith("avformat_open_input failed, return "), qPrintable(out.lastErr));
}

void TestAudioFFMpegDecodeThread::outputSkipContinuesExactly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("skipBytes");
    // Chunks are about 32,000 bytes, so 70,002 bytes falls inside the third chunk. 1 << 22 is
    // 4,194,304 bytes, far beyond sine.wav's 112,000 bytes.
    QTest::newRow("wav, inside the third chunk") << "sine.wav" << qint64(70002);
    QTest::newRow("mp3, inside the first chunk") << "sine.mp3" << qint64(3200);
    QTest::newRow("frames longer than a chunk") << "big.flac" << qint64(96000);
    QTest::newRow("past the end") << "sine.wav" << qint64(1 << 22);
}

void TestAudioFFMpegDecodeThread::outputSkipContinuesExactly()
{
    QFETCH(QString, file);
    QFETCH(qint64, skipBytes);
    const Outcome full = decode(fx(file));
    QVERIFY(full.reachedEnd);
    const Outcome resumed = decode(fx(file), 0, false, skipBytes);
    QVERIFY2(!resumed.hasErr, qPrintable(resumed.lastErr));
    // The output must equal the full run's bytes from skipBytes on. The offset is capped at the
    // full length, so past the end nothing is expected. Reports are capped at the full count minus
    // one per 32,500 skipped bytes. For sine.wav, 4 reports with 70,002 bytes skipped allows 2.
    // For 1 << 22, the cap goes negative and is raised to 1.
    QVERIFY(resumed.reachedEnd);
    // The rest of an uninterrupted run's output, byte for byte.
    QVERIFY(resumed.pcm == full.pcm.mid(int(qMin<qint64>(skipBytes, full.pcm.size()))));
    // Progress only once the skip is behind (a chunk puts about 32,000 bytes), ending where the
    // full run ends.
    QVERIFY(resumed.reports.size() <= qMax<qint64>(1, full.reports.size() - skipBytes / 32500));
    QVERIFY(!resumed.reports.isEmpty());
    // The last report still ends exactly where the full run ends.
    QCOMPARE(resumed.reports.last().cur, full.reports.last().cur);
}

void TestAudioFFMpegDecodeThread::absurdSampleRateRefusedQuickly()
{
    // The header claims a sample rate far beyond any real one, over only 2048 bytes of silence.
    const QString path = fx("huge-rate.wav");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray bytes = wavWithRate(839270016u, 2048);
        QCOMPARE(bytes.size(), 44 + 2048);
        f.write(bytes);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDecodeOneEnv), path);
    child.setProcessEnvironment(env);
    // The child is this same binary. main sees the environment variable and runs decodeOne instead
    // of the tests.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    // Exit code 0 means the child's decoder reported an error for this file.
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    QVERIFY(lines.size() >= 3);
    const qint64 peakKb = lines.at(0).toLongLong();
    const qint64 ms = lines.at(1).toLongLong();
    QCOMPARE(lines.at(2), QStringLiteral("Unsupported sample rate 839270016 Hz."));
    // The refusal must come within a second and with a small peak memory. The peak is in kB, so
    // 100 * 1024 is 100 MB.
    QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
    QVERIFY(peakKb > 0);
#ifndef __SANITIZE_ADDRESS__
    // The sanitizer's own bookkeeping would count here.
    QVERIFY2(peakKb < 100 * 1024, qPrintable(QString::number(peakKb)));
#endif
}

int main(int argc, char** argv)
{
    // The variable is read before anything else, so a child process never runs the test suite.
    const QByteArray one = qgetenv(kDecodeOneEnv);
    QCoreApplication app(argc, argv);
    if (!one.isEmpty()) {
        av_log_set_level(AV_LOG_FATAL);
        // The child sets the same log level as initTestCase, so its standard output carries only
        // the three lines the parent reads.
        return decodeOne(QString::fromLocal8Bit(one));
    }
    TestAudioFFMpegDecodeThread t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_audioffmpegdecodethread.moc"
