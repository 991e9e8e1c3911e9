// End-to-end conversion cost: a 10-minute espeak-ng recording converted into a project through
// ProjectMainController (decoder, ring, recogniser, speaker matching, database, manifest), against
// the same PCM fed straight to the library with the same models in one loop. Each measurement
// runs in a fresh process, so its peak memory (VmHWM) is its own; times are the best of three. Target: ratio at most 1.15;
// the 40-minute conversion's peak within 30 MB of the 10-minute one's.
//
// Usage: bench_controller [minutes]      (default 10; the long run is four times as long)

#include "bench/common/PeakMemory.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"
#include "foundation/pathutil.h"
#include "speech/VoskApi.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QStringList kWords = {"zero", "one", "two", "three", "four", "five",
                            "six", "seven", "eight", "nine", "hello", "world"};

bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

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
        const QString raw = part + QStringLiteral(".tts.wav");
        if (!runTool("espeak-ng", {"-v", voice, "-s", QString::number(150 + rng.bounded(50)), "-w", raw, words.join(' ')})
            || !runTool("sox", {raw, "-r", "16000", "-c", "1", "-b", "16", part, "pad", "0", QString::number(0.5 + rng.bounded(10) / 10.0)}))
            return false;
        QProcess soxi;
        soxi.start("soxi", {"-D", part});
        soxi.waitForFinished();
        total += QString::fromLatin1(soxi.readAllStandardOutput()).trimmed().toDouble();
        parts << part;
    }
    QStringList args = parts;
    args << out << "trim" << "0" << QString::number(secs);
    return runTool("sox", args);
}

int convertThroughController(const QString& file)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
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

    QEventLoop loop;
    bool ok = false;
    QObject::connect(cp, &ProjectMainController::started, [&](bool suc) {
        if (!suc)
            loop.quit();
    });
    QObject::connect(cp, &ProjectMainController::stopped, [&] {
        ok = !cp->hasErr();
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    cp->setConvertFileUrl(QUrl::fromLocalFile(file).toString());
    cp->startConvert();
    loop.exec();
    const double secs = timer.elapsed() / 1000.0;
    std::printf("%.3f %ld %lld\n", secs, peakmem::peakKb(), qlonglong(cp->database()->segs(-1).size()));
    return ok ? 0 : 1;
}

int feedLibrary(const QString& file)
{
    QFile wav(file);
    if (!wav.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray pcm = wav.readAll().mid(44);
#ifdef __GLIBC__
    // The allocator settings the recognition thread uses, so only the pipeline differs.
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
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

// Runs one measurement in a child process: seconds, peak kB, results.
bool measure(const QString& self, const QString& mode, const QString& file, double& secs, long& kb, qlonglong& results)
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
    if (f.size() != 3)
        return false;
    secs = f[0].toDouble();
    kb = f[1].toLong();
    results = f[2].toLongLong();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    vosk_set_log_level(-1);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--controller")
        return convertThroughController(args[2]);
    if (args.size() == 3 && args[1] == "--library")
        return feedLibrary(args[2]);

    const int minutes = args.size() > 1 ? args[1].toInt() : 10;
    QTemporaryDir work;
    const QString shortFile = work.filePath("short.wav"), longFile = work.filePath("long.wav");
    std::printf("making %d- and %d-minute recordings...\n", minutes, 4 * minutes);
    std::fflush(stdout);
    if (!makeRecording(shortFile, minutes * 60, work.path())
        || !runTool("sox", {shortFile, shortFile, shortFile, shortFile, longFile}))
        return 2;

    double ctrl = 1e30, lib = 1e30, ctrlLong = 0;
    long ctrlKb = 0, libKb = 0, longKb = 0;
    qlonglong segs = 0, results = 0, longSegs = 0;
    for (int pass = 0; pass < 3; ++pass) {
        double s;
        long kb;
        qlonglong n;
        if (!measure(args[0], "--controller", shortFile, s, kb, n))
            return 2;
        if (s < ctrl) { ctrl = s; ctrlKb = kb; segs = n; }
        if (!measure(args[0], "--library", shortFile, s, kb, n))
            return 2;
        if (s < lib) { lib = s; libKb = kb; results = n; }
    }
    if (!measure(args[0], "--controller", longFile, ctrlLong, longKb, longSegs))
        return 2;

    const double ratio = ctrl / lib;
    const double growthMb = (longKb - ctrlKb) / 1024.0;
    std::printf("%d min through the controller: %.2f s, %lld segments, peak %.1f MB\n", minutes, ctrl, segs, ctrlKb / 1024.0);
    std::printf("%d min straight to the library: %.2f s, %lld results, peak %.1f MB\n", minutes, lib, results, libKb / 1024.0);
    std::printf("ratio %.3f (target <= 1.15)\n", ratio);
    std::printf("%d min through the controller: %.2f s, %lld segments, peak %.1f MB\n", 4 * minutes, ctrlLong, longSegs, longKb / 1024.0);
    std::printf("peak growth from %d to %d min: %.1f MB (target <= 30)\n", minutes, 4 * minutes, growthMb);
    return ratio <= 1.15 && growthMb <= 30 ? 0 : 1;
}
