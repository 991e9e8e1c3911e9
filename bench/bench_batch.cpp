// Peak memory of batch conversion: a batch of 6 files against a batch of 2 of the same files,
// each batch in a fresh process with a throw-away HOME. Since only the file being converted holds
// a controller and its models, the two peaks should differ by little (target: within 50 MB).
//
// Usage: bench_batch [language-model folder] [seconds of speech per file]
// The default model is the generated test model; pass a real model to see realistic sizes.

#include "bench/common/PeakMemory.h"
#include "foundation/FoundationSetup.h"
#include "foundation/pathutil.h"
#include "projects/ConvertFilesHandlingItemModel.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsSetup.h"
#include "speech/SpeechSetup.h"

#include "SpeechSynth.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {

// One speech file of about `secs` seconds, copied under `count` names.
bool makeMedia(const QString& dir, int secs, int count)
{
    // The sentences are synthesised once into part.wav, which is then joined to itself to reach
    // the requested length.
    const QString sentence = QStringLiteral("one two three. hello world. seven eight nine.");
    const QString part = dir + QStringLiteral("/part.wav");
    if (!synth::speakWav(part, sentence))
        return false;
    // args holds part.wav qMax(1, secs / 4) times: with the default 40 seconds that is 10 copies;
    // any secs below 8 gives a single copy.
    QStringList args;
    // espeak-ng says the three sentences in about 4 seconds.
    for (int i = 0; i < qMax(1, secs / 4); ++i)
        args << part;
    const QString first = dir + QStringLiteral("/file0.wav");
    // sox takes the inputs followed by the output file and concatenates the inputs into it.
    args << first;
    if (!synth::run(QStringLiteral("sox"), args, 600000))
        return false;
    // The other files are byte copies of file0.wav, so every file of a batch costs the same to
    // convert.
    for (int i = 1; i < count; ++i)
        if (!QFile::copy(first, dir + QStringLiteral("/file%1.wav").arg(i)))
            return false;
    return true;
}

// Child process: converts the first `count` files and prints its figures.
int child(int count, const QString& mediaDir, const QString& modelDir)
{
    const QString models = appDataDir().filePath(QStringLiteral("models"));
    QDir().mkpath(models);
    // The model folder is linked, not copied, under the language code the batch asks for below; a
    // failed link ends the child with code 2.
    if (!QFile::link(modelDir, models + QStringLiteral("/en-s"))) {
        std::fprintf(stderr, "cannot install the model link\n");
        return 2;
    }
    const QString root = QDir::home().absoluteFilePath(QStringLiteral("projects"));
    QDir().mkpath(root);

    QVariantList urls;
    for (int i = 0; i < count; ++i)
        urls << QUrl::fromLocalFile(mediaDir + QStringLiteral("/file%1.wav").arg(i)).toString();

    ConvertFilesHandlingItemModel model;
    model.setFileUrls(urls);
    model.setRootUrl(QUrl::fromLocalFile(root).toString());
    model.setLang(QStringLiteral("en-s"));
    model.setSpeechRate(0.5);
    model.setShowSpeaker(true);

    QStringList atStart;
    int maxControllers = 0;
    // One figure is added each time finishedChanged fires, giving the resident size in MB with one
    // decimal.
    QObject::connect(&model, &BatchHandlingItemModel::finishedChanged,
                     [&] { atStart << QString::number(peakmem::mb(peakmem::currentKb()), 'f', 1); });
    // On every row update, the controllers under the model that are starting or running are
    // counted, and the largest count seen is kept; a value above 1 means more than one file held a
    // live controller at once.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] {
        int loaded = 0;
        for (ProjectMainController* c : model.findChildren<ProjectMainController*>())
            loaded += (c->isStarting() || c->isRunning()) ? 1 : 0;
        maxControllers = qMax(maxControllers, loaded);
    });
    // Queued, so quit reaches a running loop; when the whole batch is already finished after
    // init(), exec is skipped instead.
    QObject::connect(&model, &BatchHandlingItemModel::totalFinishedChanged, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    model.init();
    if (!model.totalFinished())
        QCoreApplication::exec();

    int done = 0;
    // A row with status 1 counts as done; the child exits with 0 only when all count rows reached
    // it.
    for (int r = 0; r < model.rowCount(); ++r)
        done += model.itemStatus(r) == 1 ? 1 : 0;
    // The figures go to stdout as lines of a key and a value, which runChild parses.
    std::printf("peak_kb %ld\ndone %d\nactive_max %d\nrss_mb_per_row %s\n", peakmem::peakKb(), done, maxControllers,
                qPrintable(atStart.join(QLatin1Char(' '))));
    return done == count ? 0 : 1;
}

struct Figures
{
    long peakKb = 0;
    int done = 0;
    int activeMax = 0;
    QString perRow;
};

bool runChild(const QString& self, int count, const QString& mediaDir, const QString& modelDir, Figures& out)
{
    // Each run gets its own temporary HOME, removed when runChild returns, so the projects folder
    // of one batch never reaches the next.
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    p.setProcessEnvironment(env);
    // The child's stderr goes straight to the terminal; only stdout is read back.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {"--child", QString::number(count), mediaDir, modelDir});
    // waitForFinished(-1) waits with no time limit; a crash counts as failure before any output is
    // parsed.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return false;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // A line without a space gives -1, so key and value are both the whole line; the empty
        // line after the last newline matches no key.
        const int space = line.indexOf(' ');
        const QByteArray key = line.left(space), value = line.mid(space + 1);
        if (key == "peak_kb")
            out.peakKb = value.toLong();
        else if (key == "done")
            out.done = value.toInt();
        else if (key == "active_max")
            out.activeMax = value.toInt();
        else if (key == "rss_mb_per_row")
            out.perRow = QString::fromLatin1(value);
    }
    // The figures are filled even when the exit code is not zero, so the caller can report how
    // many files were done.
    return p.exitCode() == 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Both defaults let the benchmark run without a display or a sound device, while a value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    SpeechSetup::tuneAllocator();
    QGuiApplication app(argc, argv);
    FoundationSetup::useCNumbers();
    ProjectsSetup::registerMetaTypes();
    const QStringList args = app.arguments();
    // The same binary serves as the child: runChild starts it again with --child, the count and
    // the two folders.
    if (args.size() >= 5 && args[1] == QLatin1String("--child"))
        return child(args[2].toInt(), args[3], args[4]);

    // Made absolute so that the link created in the child's folder points at the model from
    // anywhere.
    const QString modelDir =
        args.size() > 1 ? QFileInfo(args[1]).absoluteFilePath() : QStringLiteral(SONAVERT_TESTMODEL_DIR "/en-s");
    const int secs = args.size() > 2 ? args[2].toInt() : 40;
    QTemporaryDir media;
    if (!makeMedia(media.path(), secs, 6)) {
        std::fprintf(stderr, "making the speech files failed (espeak-ng, sox)\n");
        return 2;
    }

    // The 2-file batch runs first; if it fails, the 6-file batch is not started, and the message
    // shows 0 for six.done.
    Figures two, six;
    if (!runChild(app.applicationFilePath(), 2, media.path(), modelDir, two) ||
        !runChild(app.applicationFilePath(), 6, media.path(), modelDir, six)) {
        std::fprintf(stderr, "a batch failed (converted %d of 2, %d of 6)\n", two.done, six.done);
        return 1;
    }

    // With peaks of 300 MB for 2 files and 340 MB for 6, the difference is 40 MB and the ratio
    // 1.133, which passes; above 50 MB the exit code is 1.
    const double mb2 = two.peakKb / 1024.0, mb6 = six.peakKb / 1024.0;
    std::printf("model: %s, %d s of speech per file\n", qPrintable(modelDir), secs);
    std::printf("2 files: peak RSS %.1f MB; RSS as each file ends (MB): %s; controllers active at once: %d\n", mb2,
                qPrintable(two.perRow), two.activeMax);
    std::printf("6 files: peak RSS %.1f MB; RSS as each file ends (MB): %s; controllers active at once: %d\n", mb6,
                qPrintable(six.perRow), six.activeMax);
    std::printf("difference: %.1f MB (target: at most 50 MB), ratio 6/2: %.3f\n", mb6 - mb2, mb6 / mb2);
    return mb6 - mb2 <= 50.0 ? 0 : 1;
}
