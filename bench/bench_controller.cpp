// End-to-end conversion cost: a 10-minute espeak-ng recording converted into a project through
// ProjectMainController (decoder, ring, recogniser, speaker matching, database, manifest), against
// the same PCM fed straight to the library with the same models in one loop. Each measurement
// runs in a fresh process, so its peak memory (VmHWM) is its own; times are the best of five. Target: ratio at
// most 1.10; the 40-minute conversion's peak within 30 MB of the 10-minute one's. One more, timed controller run tells
// where the time goes: model loading, decoding, waiting on the ring, the library, the rest of the
// recogniser thread, result handling on the GUI thread, and the SQL it ran there.
//
// Usage: bench_controller [minutes]      (default 10; the long run is four times as long)

#include "bench/common/BenchHome.h"
#include "bench/common/PeakMemory.h"
#include "foundation/FoundationSetup.h"
#include "foundation/pathutil.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "projects/ProjectsSetup.h"
#include "projects/VoskProDb.h"
#include "speech/AudioFFMpegDecodeThread.h"
#include "speech/SpeechSetup.h"
#include "speech/VoskApi.h"
#include "speech/VoskThread.h"

#include "SpeechSynth.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <limits>
#include <sched.h>
#include <thread>

namespace {

qint64 nowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Nanoseconds the calling thread spent waiting for a CPU (runnable but not running).
qint64 runQueueNs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> v = f.readAll().trimmed().split(' ');
    return v.size() >= 2 ? v[1].toLongLong() : 0;
}

// CPU time inside the library and inside SQLite. The program links both as shared libraries, so
// the definitions below take their calls and forward them to the real functions.
std::atomic<qint64> g_recogniseNs{0};
std::atomic<qint64> g_sqlNs{0};
// Reading a thread's CPU clock is a system call: only the controller run pays for it, so the
// library's own time stays a clean baseline.
bool g_timed = false;

template <typename F>
F realFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// CPU time of the calling thread, so that a loaded machine's waits for a CPU stay out of it.
struct Timed
{
    std::atomic<qint64>& total;
    qint64 start = g_timed ? nowNs(CLOCK_THREAD_CPUTIME_ID) : 0;
    ~Timed()
    {
        if (g_timed)
            total += nowNs(CLOCK_THREAD_CPUTIME_ID) - start;
    }
};

} // namespace

extern "C" {

int vosk_recognizer_accept_waveform(VoskRecognizer* recognizer, const char* data, int length)
{
    static const auto real = realFunction<int (*)(VoskRecognizer*, const char*, int)>(__func__);
    Timed t{g_recogniseNs};
    return real(recognizer, data, length);
}

#define SONAVERT_TIMED_RESULT(name)                                                                                    \
    const char* name(VoskRecognizer* recognizer)                                                                       \
    {                                                                                                                  \
        static const auto real = realFunction<const char* (*)(VoskRecognizer*)>(#name);                                \
        Timed t{g_recogniseNs};                                                                                        \
        return real(recognizer);                                                                                       \
    }
SONAVERT_TIMED_RESULT(vosk_recognizer_result)
SONAVERT_TIMED_RESULT(vosk_recognizer_partial_result)
SONAVERT_TIMED_RESULT(vosk_recognizer_final_result)
#undef SONAVERT_TIMED_RESULT

int sqlite3_step(sqlite3_stmt* stmt)
{
    static const auto real = realFunction<int (*)(sqlite3_stmt*)>(__func__);
    Timed t{g_sqlNs};
    return real(stmt);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail)
{
    static const auto real = realFunction<int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**)>(__func__);
    Timed t{g_sqlNs};
    return real(db, sql, bytes, stmt, tail);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg, char** err)
{
    static const auto real =
        realFunction<int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**)>(__func__);
    Timed t{g_sqlNs};
    return real(db, sql, callback, arg, err);
}

} // extern "C"

namespace {

const QStringList kWords = {"zero", "one",   "two",   "three", "four",  "five",
                            "six",  "seven", "eight", "nine",  "hello", "world"};

// Dictation-like speech of the vocabulary by two voices, with pauses, as a 16 kHz mono WAV.
bool makeRecording(const QString& out, int secs, const QString& work)
{
    QRandomGenerator rng(7);
    QStringList parts;
    double total = 0;
    for (int i = 0; total < secs; ++i) {
        QStringList words;
        for (int n = rng.bounded(3, 8); n > 0; --n)
            words << kWords[rng.bounded(kWords.size())];
        const QString part = QStringLiteral("%1/p%2.wav").arg(work).arg(i);
        const QString voice = i % 2 ? QStringLiteral("en+f3") : QStringLiteral("en");
        const int speed = 150 + rng.bounded(50);
        const double pad = 0.5 + rng.bounded(10) / 10.0;
        if (!synth::speak(part, words.join(' '), voice, speed, pad, 0, 16000))
            return false;
        total += synth::durationSecs(part);
        parts << part;
    }
    QStringList args = parts;
    args << out << "trim"
         << "0" << QString::number(secs);
    return synth::run("sox", args, 600000);
}

int convertThroughController(const QString& file)
{
    QTemporaryDir home;
    benchhome::use(home.path());
    const QString models = appDataDir().filePath(QStringLiteral("models"));
    QDir().mkpath(models);
    QFile::link(QStringLiteral(SONAVERT_TESTMODEL_DIR "/en-s"), models + QStringLiteral("/en-s"));

    ProjectsMgr* mgr = ProjectsMgr::instance();
    const QString url = mgr->createProject("bench", QUrl::fromLocalFile(home.path()).toString(), "en-s", 0.5, true);
    if (url.isEmpty() || !mgr->enterProject(url))
        return 1;
    ProjectMainController* cp = mgr->cp();
    QString err;
    if (!cp->init(err))
        return 1;

    // Each worker reads its own clocks as it ends (`finished` is emitted on its thread).
    struct ThreadClocks
    {
        qint64 endNs = 0, cpuNs = 0, runQueueNs = 0;
    };
    ThreadClocks recogniser, decoder;
    auto watch = [](QThread* t, ThreadClocks& c) {
        QObject::connect(
            t, &QThread::finished, t,
            [&c] {
                c.cpuNs = nowNs(CLOCK_THREAD_CPUTIME_ID);
                c.runQueueNs = runQueueNs();
                c.endNs = nowNs();
            },
            Qt::DirectConnection);
    };

    QEventLoop loop;
    bool ok = false;
    qint64 startedNs = 0, stoppedNs = 0, guiCpuAtStart = 0, guiCpuAtStop = 0, sqlAtStart = 0, sqlAtStop = 0;
    qint64 recogniseAtStart = 0;
    QObject::connect(cp, &ProjectMainController::started, [&](bool suc) {
        if (!suc) {
            loop.quit();
            return;
        }
        startedNs = nowNs();
        guiCpuAtStart = nowNs(CLOCK_THREAD_CPUTIME_ID);
        sqlAtStart = g_sqlNs;
        recogniseAtStart = g_recogniseNs;
        watch(cp->findChild<VoskThread*>(), recogniser);
        watch(cp->findChild<AudioFFMpegDecodeThread*>(), decoder);
    });
    QObject::connect(cp, &ProjectMainController::stopped, [&] {
        stoppedNs = nowNs();
        guiCpuAtStop = nowNs(CLOCK_THREAD_CPUTIME_ID);
        sqlAtStop = g_sqlNs;
        ok = !cp->hasErr();
        loop.quit();
    });
    const qint64 t0 = nowNs();
    cp->setConvertFileUrl(QUrl::fromLocalFile(file).toString());
    cp->startConvert();
    loop.exec();
    const double secs = (nowNs() - t0) / 1e9;
    if (!ok || !recogniser.endNs || !decoder.endNs)
        return 1;

    // Seconds per stage, in the order the audio passes them.
    const qint64 recogniserWall = recogniser.endNs - startedNs;
    const qint64 recognise = g_recogniseNs - recogniseAtStart;
    const qint64 sql = sqlAtStop - sqlAtStart;
    const double stages[] = {
        (startedNs - t0) / 1e9,                                            // models loaded, source opened
        decoder.cpuNs / 1e9,                                               // decode
        (recogniserWall - recogniser.cpuNs - recogniser.runQueueNs) / 1e9, // ring wait
        recognise / 1e9,                                                   // recognise
        (recogniser.cpuNs - recognise) / 1e9,                              // rest of the recogniser thread
        (guiCpuAtStop - guiCpuAtStart - sql) / 1e9,                        // result handling
        sql / 1e9,                                                         // database
        recogniser.runQueueNs / 1e9,                                       // recogniser waiting for a CPU
        (stoppedNs - recogniser.endNs) / 1e9,                              // recogniser end to stopped
    };
    std::printf("%.3f %ld %lld", secs, peakmem::peakKb(), qlonglong(cp->database()->segs(-1).size()));
    for (double v : stages)
        std::printf(" %.3f", v);
    std::printf("\n");
    return 0;
}

int feedLibrary(const QString& file)
{
    // A process that never started a thread takes glibc's single-thread paths (malloc without
    // locks, among others), which made the library 5-8% faster than in any program with a
    // window. One finished thread puts this side in the conditions of the real program.
    std::thread([] {}).join();

    QFile wav(file);
    if (!wav.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray pcm = wav.readAll().mid(44);
    VoskModel* model = vosk_model_new(SONAVERT_TESTMODEL_DIR "/en-s");
    VoskSpkModel* spk = vosk_spk_model_new(SONAVERT_TESTMODEL_DIR "/spkm");
    if (!model || !spk)
        return 1;
    QElapsedTimer timer;
    timer.start();
    VoskRecognizer* rec = vosk_recognizer_new_spk(model, 16000.f, spk);
    vosk_recognizer_set_words(rec, 1);
    vosk_recognizer_set_partial_words(rec, 1);
    qlonglong results = 0;
    // The recognition thread feeds the library 100 ms at a time; the same pieces here, so both
    // sides end the same utterances.
    for (int off = 0; off < pcm.size(); off += 3200) {
        if (vosk_recognizer_accept_waveform(rec, pcm.constData() + off, std::min(3200, int(pcm.size()) - off)) > 0) {
            vosk_recognizer_result(rec);
            ++results;
        } else {
            vosk_recognizer_partial_result(rec);
        }
    }
    vosk_recognizer_final_result(rec);
    const double secs = timer.elapsed() / 1000.0;
    vosk_recognizer_free(rec);
    std::printf("%.3f %ld %lld\n", secs, peakmem::peakKb(), results);
    return 0;
}

const char* const kStageNames[] = {
    "model load and source start",      "decode (decoder thread CPU)",  "ring wait (recogniser idle)",
    "recognise (inside the library)",   "recogniser thread, the rest",  "result handling (GUI thread)",
    "database (SQL on the GUI thread)", "recogniser waiting for a CPU", "recogniser end to stopped",
};
constexpr int kStages = int(std::size(kStageNames));
constexpr int kPasses = 5;

struct Measurement
{
    double secs = 1e30;
    long kb = 0;
    qlonglong results = 0;
    QVector<double> stages;
};

// Runs one measurement in a child process: seconds, peak kB, results, then the stages (controller only).
bool measure(const QString& self, const QString& mode, const QString& file, Measurement& m)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    child.setProcessEnvironment(env);
    child.start(self, {mode, file});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
    const int stages = mode.startsWith(QLatin1String("--controller")) ? kStages : 0;
    if (f.size() != 3 + stages)
        return false;
    m.secs = f[0].toDouble();
    m.kb = f[1].toLong();
    m.results = f[2].toLongLong();
    m.stages.clear();
    for (int i = 0; i < stages; ++i)
        m.stages << f[3 + i].toDouble();
    return true;
}

// The CPUs of a virtual machine can differ in speed by half, and the difference moves with the
// host's load. Before each pair of runs the fastest CPUs are measured with a short fixed loop and
// both children are kept on the same set, so both sides run on the same hardware. Three of them,
// one for each busy thread of the controller (recogniser, decoder, GUI).
QString pinToFastestCpus(int want = 3)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof(all), &all) != 0 || CPU_COUNT(&all) <= want)
        return QStringLiteral("all CPUs");
    struct Speed
    {
        int cpu;
        qint64 ns;
    };
    QVector<Speed> speeds;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0)
            continue;
        qint64 best = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            const qint64 t0 = nowNs();
            volatile double x = 1.0;
            for (int i = 0; i < 2000000; ++i)
                x = x * 1.0000001 + 1e-9;
            best = std::min(best, nowNs() - t0);
        }
        speeds.append({cpu, best});
    }
    std::sort(speeds.begin(), speeds.end(), [](const Speed& a, const Speed& b) { return a.ns < b.ns; });
    cpu_set_t fast;
    CPU_ZERO(&fast);
    QStringList names;
    for (int i = 0; i < want && i < speeds.size(); ++i) {
        CPU_SET(speeds[i].cpu, &fast);
        names << QString::number(speeds[i].cpu);
    }
    if (names.isEmpty() || sched_setaffinity(0, sizeof(fast), &fast) != 0) {
        sched_setaffinity(0, sizeof(all), &all);
        return QStringLiteral("all CPUs");
    }
    return QStringLiteral("CPUs ") + names.join(',');
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's allocator settings in both measured processes, so only the pipeline differs.
    SpeechSetup::tuneAllocator();
    QGuiApplication app(argc, argv);
    FoundationSetup::useCNumbers();
    ProjectsSetup::registerMetaTypes();
    vosk_set_log_level(-1);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1].startsWith("--controller")) {
        g_timed = args[1] == "--controller-timed";
        return convertThroughController(args[2]);
    }
    if (args.size() == 3 && args[1] == "--library")
        return feedLibrary(args[2]);

    const int minutes = args.size() > 1 ? args[1].toInt() : 10;
    QTemporaryDir work;
    const QString shortFile = work.filePath("short.wav"), longFile = work.filePath("long.wav");
    std::printf("making %d- and %d-minute recordings...\n", minutes, 4 * minutes);
    std::fflush(stdout);
    if (!makeRecording(shortFile, minutes * 60, work.path()) ||
        !synth::run("sox", {shortFile, shortFile, shortFile, shortFile, longFile}, 600000))
        return 2;

    cpu_set_t allCpus;
    CPU_ZERO(&allCpus);
    sched_getaffinity(0, sizeof(allCpus), &allCpus);
    Measurement ctrl, lib, ctrlLong;
    for (int pass = 0; pass < kPasses; ++pass) {
        sched_setaffinity(0, sizeof(allCpus), &allCpus);
        std::printf("pass %d on %s\n", pass + 1, qPrintable(pinToFastestCpus()));
        std::fflush(stdout);
        Measurement m;
        if (!measure(args[0], "--controller", shortFile, m))
            return 2;
        if (m.secs < ctrl.secs)
            ctrl = m;
        if (!measure(args[0], "--library", shortFile, m))
            return 2;
        if (m.secs < lib.secs)
            lib = m;
    }
    // The stages come from one more run: reading a thread's CPU clock is a system call around
    // every library call, which the timed runs above must not pay.
    Measurement timed;
    if (!measure(args[0], "--controller-timed", shortFile, timed))
        return 2;
    sched_setaffinity(0, sizeof(allCpus), &allCpus);
    if (!measure(args[0], "--controller", longFile, ctrlLong))
        return 2;

    const double ratio = ctrl.secs / lib.secs;
    const double growthMb = (ctrlLong.kb - ctrl.kb) / 1024.0;
    std::printf("%d min through the controller: %.2f s, %lld segments, peak %.1f MB\n", minutes, ctrl.secs,
                ctrl.results, ctrl.kb / 1024.0);
    for (int i = 0; i < kStages; ++i)
        std::printf("  %-34s %7.2f s\n", kStageNames[i], timed.stages[i]);
    std::printf("  (stages from one more run, timed: %.2f s)\n", timed.secs);
    std::printf("%d min straight to the library: %.2f s, %lld results, peak %.1f MB\n", minutes, lib.secs, lib.results,
                lib.kb / 1024.0);
    std::printf("ratio %.3f (target <= 1.10)\n", ratio);
    std::printf("%d min through the controller: %.2f s, %lld segments, peak %.1f MB\n", 4 * minutes, ctrlLong.secs,
                ctrlLong.results, ctrlLong.kb / 1024.0);
    std::printf("peak growth from %d to %d min: %.1f MB (target <= 30)\n", minutes, 4 * minutes, growthMb);
    return ratio <= 1.10 && growthMb <= 30 ? 0 : 1;
}
