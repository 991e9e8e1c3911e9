#pragma once
// Shared set-up of the controller tests: the generated test model installed for a temporary HOME,
// espeak-ng speech fixtures, and projects created, entered and initialised as the project page does.

#include "foundation/pathutil.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"

#include "SpeechSynth.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace fixture {

using synth::durationSecs;
using synth::run;
using synth::speak;
using synth::speakOverNoise;

// Makes SDL's disk driver the capture device of this process: it hears `sentences` over a noise
// floor, `repeats` times in a row, and plays into a file. The files are made in `dir`.
inline bool captureSpeechFromDisk(const QString& dir, const QStringList& sentences, int repeats)
{
    const QString wav = dir + QStringLiteral("/speech.wav");
    if (!speakOverNoise(wav, sentences))
        return false;
    const QString raw = dir + QStringLiteral("/speech.raw");
    QStringList args;
    for (int i = 0; i < repeats; ++i)
        args << wav;
    args << "-t"
         << "raw"
         << "-r"
         << "16000"
         << "-c"
         << "1"
         << "-b"
         << "16"
         << "-e"
         << "signed-integer" << raw;
    if (!run(QStringLiteral("sox"), args))
        return false;
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILEIN", raw.toUtf8());
    qputenv("SDL_DISKAUDIOFILE", (dir + QStringLiteral("/out.raw")).toUtf8());
    return true;
}

inline bool concat(const QStringList& parts, const QString& out)
{
    QStringList args = parts;
    args << out;
    return run(QStringLiteral("sox"), args);
}

// A generated model ("en-s" English, "zh-s" Mandarin) as an installed model of the per-user model folder.
inline bool installTestModel(const QString& id = QStringLiteral("en-s"))
{
    const QString models = appDataDir().filePath(QStringLiteral("models"));
    QDir().mkpath(models);
    const QString link = models + QLatin1Char('/') + id;
    return QFileInfo(link).isDir() || QFile::link(QStringLiteral(SONAVERT_TESTMODEL_DIR "/") + id, link);
}

// Enters the project at `url` and initialises its controller on the initialiser thread, as the project page does.
inline ProjectMainController* enterProject(const QString& url)
{
    ProjectsMgr* mgr = ProjectsMgr::instance();
    if (!mgr->enterProject(url))
        return nullptr;
    InitablesThread initer;
    initer.setInits({QVariant::fromValue<QObject*>(mgr->cp())});
    QSignalSpy done(&initer, &InitablesThread::initFinished);
    initer.start();
    if (!done.wait(30000) || !done.at(0).at(0).toBool())
        return nullptr;
    return mgr->cp();
}

inline ProjectMainController* openProject(const QString& root, const QString& name, const QString& lang = "en-s",
                                          double srate = 0.5)
{
    const QString url =
        ProjectsMgr::instance()->createProject(name, QUrl::fromLocalFile(root).toString(), lang, srate, true);
    return url.isEmpty() ? nullptr : enterProject(url);
}

inline QVariantMap manifest(ProjectMainController* cp)
{
    return ProjectsMgr::projectInfoFromManifest(cp->projectDir().absoluteFilePath(QStringLiteral("manifest")));
}

} // namespace fixture
