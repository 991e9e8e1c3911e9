#pragma once
// Speech made with espeak-ng and sox, for the tests and benchmarks that need real speech: as WAV
// files, or as the 16 kHz mono 16-bit PCM the recogniser reads.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace synth {

// Runs a tool to its end; true when it exited normally with status 0. Its error output is shown.
inline bool run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// espeak-ng's speech of `text` as a WAV file at its own rate (22.05 kHz mono).
inline bool speakWav(const QString& path, const QString& text, const QString& voice = QStringLiteral("en"),
                     int speed = 160)
{
    return run(QStringLiteral("espeak-ng"), {"-v", voice, "-s", QString::number(speed), "-w", path, text});
}

// The same with `lead` seconds of silence before and `pad` after it; resampled to `rate` Hz mono
// 16-bit when `rate` is not 0.
inline bool speak(const QString& path, const QString& text, const QString& voice = QStringLiteral("en"),
                  int speed = 160, double pad = 0.5, double lead = 0.3, int rate = 0)
{
    const QString raw = path + QStringLiteral(".raw.wav");
    if (!speakWav(raw, text, voice, speed))
        return false;
    QStringList args{raw};
    if (rate > 0)
        args << "-r" << QString::number(rate) << "-c"
             << "1"
             << "-b"
             << "16";
    args << path << "pad" << QString::number(lead) << QString::number(pad);
    const bool ok = run(QStringLiteral("sox"), args);
    QFile::remove(raw);
    return ok;
}

// espeak-ng's speech of `text` as 16 kHz mono signed 16-bit PCM without a header, as the training
// data of the generated models is made; empty on failure.
inline QByteArray speakPcm(const QString& text, const QString& voice = QStringLiteral("en"), int speed = 160)
{
    QProcess tts, sox;
    tts.setStandardOutputProcess(&sox);
    tts.start(QStringLiteral("espeak-ng"), {"-v", voice, "-s", QString::number(speed), "--stdout", text});
    sox.start(QStringLiteral("sox"),
              {"-t", "wav", "-", "-D", "-r", "16000", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-"});
    sox.waitForFinished(120000);
    tts.waitForFinished(120000);
    return sox.readAllStandardOutput();
}

// Length of a sound file in seconds (soxi); 0 when it cannot be read.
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
    args << "-r"
         << "16000"
         << "-c"
         << "1" << joined;
    if (!run(QStringLiteral("sox"), args))
        return false;
    const QString secs = QString::number(durationSecs(joined), 'f', 3);
    const QString noise = path + QStringLiteral(".noise.wav");
    if (!run(QStringLiteral("sox"),
             {"-n", "-r", "16000", "-c", "1", "-b", "16", noise, "synth", secs, "whitenoise", "vol", "0.00004"}))
        return false;
    const bool ok = run(QStringLiteral("sox"), {"-m", joined, noise, "-b", "16", path});
    for (const QString& p : parts)
        QFile::remove(p);
    QFile::remove(joined);
    QFile::remove(noise);
    return ok;
}

} // namespace synth
