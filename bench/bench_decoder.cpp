// Decodes a long generated file through AudioFFMpegDecodeThread into a
// draining consumer and compares the time with the ffmpeg command line doing
// the same conversion. Also compares the process's peak memory after a short
// and after the long file: with a fixed ring it must not grow with the input.
//
// usage: bench_decoder [--minutes N] [--file PATH] [--runs N]

#include "bench/common/PeakMemory.h"
#include "foundation/FoundationSetup.h"
#include "speech/AudioFFMpegDecodeThread.h"
#include "speech/RingBuffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr int kRingBytes = 64000;

bool runFfmpeg(const QStringList& args, bool discardOutput = false)
{
    QProcess p;
    if (discardOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardInputFile(QProcess::nullDevice());
    p.start("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-loglevel", "error"} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool generate(const QString& path, int seconds)
{
    // Noise under a tone, so the encoder has real work and the decoder too.
    const QString src = QString("sine=f=440:r=44100:d=%1[a];anoisesrc=d=%1:r=44100:c=pink:a=0.05[b];"
                                "[a][b]amix=inputs=2[m];[m]asplit[l][r];[l][r]amerge=inputs=2")
                            .arg(seconds);
    return runFfmpeg({"-y", "-filter_complex", src, "-c:a", "libmp3lame", "-b:a", "128k", path});
}

struct DecodeResult
{
    qint64 msecs = -1;
    qint64 bytes = 0;
    bool ok = false;
};

DecodeResult decodeOnce(const QString& path)
{
    DecodeResult r;
    auto ring = QSharedPointer<RingBuffer>::create();
    if (!ring->init(kRingBytes))
        return r;
    AudioFFMpegDecodeThread dec;
    dec.init(ring, path, 16000, AV_SAMPLE_FMT_S16);

    QElapsedTimer timer;
    timer.start();
    std::thread consumer([&] {
        char buf[8192];
        for (;;) {
            const int n = ring->get(buf, sizeof buf, true);
            if (n < 0)
                break;
            r.bytes += n;
        }
    });
    dec.start();
    dec.wait();
    ring->stop();
    consumer.join();
    r.msecs = timer.elapsed();
    r.ok = dec.reachedEnd && !dec.hasErr;
    if (dec.hasErr)
        std::fprintf(stderr, "decoder error: %s\n", qPrintable(dec.lastErr));
    return r;
}

qint64 cliOnce(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    if (!runFfmpeg({"-i", path, "-ac", "1", "-ar", "16000", "-f", "s16le", "-"}, true))
        return -1;
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FoundationSetup::useCNumbers();
    int minutes = 30;
    int runs = 3;
    QString file;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--minutes")
            minutes = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--file")
            file = args[i + 1];
        else if (args[i] == "--runs")
            runs = qMax(1, args[i + 1].toInt());
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString shortFile = dir.filePath("short.mp3");
    std::printf("generating inputs (%d min, 44.1 kHz stereo MP3)...\n", minutes);
    std::fflush(stdout);
    if (!generate(shortFile, 60))
        return 2;
    if (file.isEmpty()) {
        file = dir.filePath("long.mp3");
        if (!generate(file, minutes * 60))
            return 2;
    }

    // Peak memory: one short decode first, then the long one. What growth
    // remains is FFmpeg's seek index, which it caps at 1 MiB.
    const DecodeResult warm = decodeOnce(shortFile);
    const qint64 peakShort = peakmem::peakKb();

    qint64 best = -1, bestCli = -1, bytes = 0;
    bool ok = warm.ok;
    for (int i = 0; i < runs; ++i) {
        const qint64 cli = cliOnce(file);
        const DecodeResult d = decodeOnce(file);
        ok = ok && d.ok && cli >= 0;
        bytes = d.bytes;
        best = best < 0 ? d.msecs : std::min(best, d.msecs);
        bestCli = bestCli < 0 ? cli : std::min(bestCli, cli);
    }
    const qint64 peakLong = peakmem::peakKb();

    const double ratio = bestCli > 0 ? double(best) / double(bestCli) : 0.0;
    std::printf("input: %s\n", qPrintable(file));
    std::printf("pcm bytes: %lld (%.1f s at 16 kHz mono s16)\n", bytes, bytes / 32000.0);
    std::printf("decoder: %lld ms (best of %d)\n", best, runs);
    std::printf("ffmpeg cli: %lld ms (best of %d)\n", bestCli, runs);
    std::printf("ratio decoder/cli: %.3f (target <= 1.10: %s)\n", ratio, ratio > 0 && ratio <= 1.10 ? "met" : "missed");
    std::printf("peak rss after 1-min input: %lld kB, after %d-min input: %lld kB, growth %lld kB\n", peakShort,
                minutes, peakLong, peakLong - peakShort);
    std::printf("ring: %d bytes; runs ok: %s\n", kRingBytes, ok ? "yes" : "no");
    return ok ? 0 : 1;
}
