#pragma once
// Shared set-up of the controller tests: the generated test model installed for a temporary HOME,
// espeak-ng speech fixtures, and projects created, entered and initialised as the project page does.

#include "foundation/pathutil.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace fixture {

inline bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Speech of `text` as a WAV file (espeak-ng's own rate), with `pad` seconds of silence after it.
inline bool speak(const QString& path, const QString& text, const QString& voice = QStringLiteral("en"),
                  int speed = 160, double pad = 0.5)
{
    const QString raw = path + QStringLiteral(".raw.wav");
    if (!run(QStringLiteral("espeak-ng"), {"-v", voice, "-s", QString::number(speed), "-w", raw, text}))
        return false;
    const bool ok = run(QStringLiteral("sox"), {raw, path, "pad", "0.3", QString::number(pad)});
    QFile::remove(raw);
    return ok;
}

inline double durationSecs(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("soxi"), {"-D", path});
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

// Speech at 16 kHz mono over a noise floor of about one step: capture drops only all-zero blocks, and the
// recogniser needs the quiet after the words to end an utterance.
inline bool speakOverNoise(const QString& path, const QStringList& sentences, double gap = 1.2)
{
    QStringList parts;
    for (int i = 0; i < sentences.size(); ++i) {
        const QString part = path + QStringLiteral(".%1.wav").arg(i);
        if (!speak(part, sentences[i], QStringLiteral("en"), 160, gap))
            return false;
        parts << part;
    }
    const QString joined = path + QStringLiteral(".joined.wav");
    QStringList args = parts;
    args << "-r" << "16000" << "-c" << "1" << joined;
    if (!run(QStringLiteral("sox"), args))
        return false;
    const QString secs = QString::number(durationSecs(joined), 'f', 3);
    const QString noise = path + QStringLiteral(".noise.wav");
    if (!run(QStringLiteral("sox"), {"-n", "-r", "16000", "-c", "1", "-b", "16", noise, "synth", secs, "whitenoise", "vol", "0.00004"}))
        return false;
    const bool ok = run(QStringLiteral("sox"), {"-m", joined, noise, "-b", "16", path});
    for (const QString& p : parts)
        QFile::remove(p);
    QFile::remove(joined);
    QFile::remove(noise);
    return ok;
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
    const QString url = ProjectsMgr::instance()->createProject(name, QUrl::fromLocalFile(root).toString(), lang, srate, true);
    return url.isEmpty() ? nullptr : enterProject(url);
}

inline QVariantMap manifest(ProjectMainController* cp)
{
    return ProjectsMgr::projectInfoFromManifest(cp->projectDir().absoluteFilePath(QStringLiteral("manifest")));
}

} // namespace fixture
