// Recognition overhead of the pipeline: a 10-minute espeak-ng recording fed through a
// RingBuffer into VoskThread (which also writes data.wav), against the same PCM fed straight
// to the library in one loop. Prints both times and their ratio (target: at most 1.05).
//
// Usage: bench_vosk [minutes] [language-model folder] [speaker-model folder]

#include "foundation/FoundationSetup.h"
#include "speech/RingBuffer.h"
#include "speech/SpeechSetup.h"
#include "speech/VoskApi.h"
#include "speech/VoskModelContext.h"
#include "speech/VoskThread.h"

#include "SpeechSynth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {
constexpr int kBytesPerSec = 32000;

// Wall and CPU seconds of one pass; CPU time counts every thread of the process, so it holds
// the producer and the recogniser, and is steadier than wall time on a busy machine.
struct Times
{
    double wall = 1e30;
    double cpu = 1e30;
};

double cpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

class Stopwatch
{
public:
    Stopwatch()
        : cpu0(cpuNow())
    {
        wall.start();
    }
    void keepBest(Times& best) const
    {
        best.wall = std::min(best.wall, wall.elapsed() / 1000.0);
        best.cpu = std::min(best.cpu, cpuNow() - cpu0);
    }

private:
    QElapsedTimer wall;
    double cpu0;
};
const QStringList kWords = {"zero", "one",   "two",   "three", "four",  "five",
                            "six",  "seven", "eight", "nine",  "hello", "world"};

// Sentences of the vocabulary by two voices, each followed by a pause as in dictation, up to
// `secs` seconds.
QByteArray makeRecording(int secs)
{
    QRandomGenerator rng(42);
    QByteArray pcm;
    const QStringList voices = {"en", "en+f3"};
    const qint64 target = qint64(secs) * kBytesPerSec;
    int turn = 0;
    while (pcm.size() < target) {
        // Two sentences per call: espeak-ng pauses briefly between them, the recogniser may
        // or may not end the utterance there.
        QStringList sentences;
        for (int s = 0; s < 2; ++s) {
            QStringList words;
            const int n = rng.bounded(3, 9);
            for (int i = 0; i < n; ++i)
                words << kWords[rng.bounded(kWords.size())];
            sentences << words.join(' ');
        }
        const QByteArray part =
            synth::speakPcm(sentences.join(". ") + ".", voices[turn++ % voices.size()], 150 + rng.bounded(50));
        if (part.isEmpty())
            return {};
        pcm += part + QByteArray((kBytesPerSec / 10) * (4 + rng.bounded(9)), '\0');
    }
    return pcm.left(int(target));
}

void direct(VoskModel* model, VoskSpkModel* spk, const QByteArray& pcm, int& results, Times& best)
{
    const Stopwatch watch;
    VoskRecognizer* rec = vosk_recognizer_new_spk(model, 16000.f, spk);
    vosk_recognizer_set_words(rec, 1);
    vosk_recognizer_set_partial_words(rec, 1);
    results = 0;
    for (int off = 0; off < pcm.size(); off += 3200) {
        const int n = std::min(3200, int(pcm.size()) - off);
        if (vosk_recognizer_accept_waveform(rec, pcm.constData() + off, n) == 0) {
            vosk_recognizer_partial_result(rec);
        } else {
            vosk_recognizer_result(rec);
            ++results;
        }
    }
    vosk_recognizer_final_result(rec);
    vosk_recognizer_free(rec);
    watch.keepBest(best);
}

bool pipeline(const QSharedPointer<VoskModelContext>& ctx, const QByteArray& pcm, const QString& wav, int& results,
              Times& best)
{
    const Stopwatch watch;
    auto ring = QSharedPointer<RingBuffer>::create();
    ring->init(64000);
    VoskThread td;
    results = 0;
    QObject::connect(&td, &VoskThread::newWords, [&](const VoskResult&) { ++results; });
    if (!td.init(ctx, ring, 16000, wav, false)) {
        std::fprintf(stderr, "init failed: %s\n", qPrintable(td.lastErr()));
        return false;
    }
    td.start(QThread::LowPriority);
    // One-second chunks, as the decoder puts them.
    std::thread producer([&] {
        for (int off = 0; off < pcm.size();) {
            const int n = ring->put(pcm.constData() + off, std::min(kBytesPerSec, int(pcm.size()) - off), true);
            if (n < 0)
                break;
            off += n;
        }
        ring->stop();
    });
    producer.join();
    td.wait();
    watch.keepBest(best);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    SpeechSetup::tuneAllocator();
    QCoreApplication app(argc, argv);
    FoundationSetup::useCNumbers();
    SpeechSetup::registerMetaTypes();
    const QStringList args = app.arguments();
    const int minutes = args.size() > 1 ? args[1].toInt() : 10;
    const QString asr = args.size() > 2 ? args[2] : QStringLiteral(SONAVERT_TESTMODEL_DIR "/en-s");
    const QString spk = args.size() > 3 ? args[3] : QStringLiteral(SONAVERT_TESTMODEL_DIR "/spkm");
    vosk_set_log_level(-1);

    QElapsedTimer t;
    t.start();
    const QByteArray pcm = makeRecording(minutes * 60);
    if (pcm.isEmpty()) {
        std::fprintf(stderr, "synthesis failed (espeak-ng and sox needed)\n");
        return 1;
    }
    std::printf("audio: %.1f s of PCM, synthesised in %.1f s\n", pcm.size() / double(kBytesPerSec),
                t.elapsed() / 1000.0);

    auto ctx = QSharedPointer<VoskModelContext>::create();
    bool ok = false;
    QObject::connect(ctx.data(), &VoskModelContext::initEnd, [&](bool suc, const QString& err) {
        ok = suc;
        if (!suc)
            std::fprintf(stderr, "%s\n", qPrintable(err));
    });
    ctx->beginInit(asr, spk);
    ctx->wait();
    if (!ok)
        return 1;

    QTemporaryDir tmp;
    const QString wav = tmp.filePath("data.wav");
    // Alternate the two and keep each one's best pass.
    const int rounds = 3;
    Times d, p;
    int resDirect = 0, resPipeline = 0;
    for (int round = 0; round < rounds; ++round) {
        direct(ctx->model(), ctx->spkModel(), pcm, resDirect, d);
        if (!pipeline(ctx, pcm, wav, resPipeline, p))
            return 1;
    }
    const double secs = pcm.size() / double(kBytesPerSec);
    std::printf("best of %d passes       wall s   CPU s   results\n", rounds);
    std::printf("direct loop            %6.2f  %6.2f   %d\n", d.wall, d.cpu, resDirect);
    std::printf("ring + VoskThread      %6.2f  %6.2f   %d\n", p.wall, p.cpu, resPipeline);
    std::printf("real-time factor (wall): direct %.4f, pipeline %.4f\n", d.wall / secs, p.wall / secs);
    const double ratio = p.wall / d.wall;
    const double cpuRatio = p.cpu / d.cpu;
    std::printf("ratio wall: %.3f, CPU: %.3f (target <= 1.05) %s\n", ratio, cpuRatio,
                std::min(ratio, cpuRatio) <= 1.05 ? "OK" : "OVER");
    return 0;
}
