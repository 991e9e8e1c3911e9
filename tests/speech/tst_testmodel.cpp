// The test-model generator gives the same bytes on every run, and the bundle holds the speaker
// model it was built with (the generated one unless a folder was given).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Maps each file's path, made relative by cutting off the root's length, to its contents. Hidden
// files and files in subfolders count; files that cannot be opened are left out.
QMap<QString, QByteArray> readTree(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(path.mid(root.size()), f.readAll());
    }
    return files;
}

// Both trees must hold the same relative file names with the same bytes. The first tree must not
// be empty, so two missing folders do not pass as equal.
void compareTrees(const QString& a, const QString& b)
{
    const QMap<QString, QByteArray> ta = readTree(a), tb = readTree(b);
    QVERIFY(!ta.isEmpty());
    QCOMPARE(ta.keys(), tb.keys());
    for (auto it = ta.begin(); it != ta.end(); ++it)
        QVERIFY2(it.value() == tb.value(it.key()), qPrintable(it.key() + " differs"));
}
} // namespace

class TestTestModel : public QObject
{
    Q_OBJECT
private slots:
    void sameBytesOnEveryRun()
    {
        // The interpreter comes from SONAVERT_PYTHON when set, otherwise python3.
        const QString python = qEnvironmentVariable("SONAVERT_PYTHON", "python3");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QProcess gen;
        gen.setProcessChannelMode(QProcess::ForwardedChannels);
        gen.start(python, {SONAVERT_SOURCE_DIR "/tools/make-test-model", "--asr", tmp.filePath("en-s"), "--spk",
                           tmp.filePath("spkm"), "--zh", tmp.filePath("zh-s"), "--jobs", "2"});
        // Waits up to 540000 ms, nine minutes, for all three models to be built.
        QVERIFY(gen.waitForFinished(540000));
        QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gen.exitCode(), 0);
        // Each freshly generated folder must match the committed one byte for byte.
        compareTrees(SONAVERT_TESTMODEL_DIR "/en-s", tmp.filePath("en-s"));
        compareTrees(SONAVERT_TESTMODEL_DIR "/spkm", tmp.filePath("spkm"));
        compareTrees(SONAVERT_TESTMODEL_DIR "/zh-s", tmp.filePath("zh-s"));
    }

    void bundleHoldsSpeakerModel()
    {
        // The copy in the build's Resources must match the speaker model named at build time.
        compareTrees(SONAVERT_SHIPPED_SPEAKER_MODEL, SONAVERT_BINARY_DIR "/Resources/models/spkm");
    }
};

QTEST_GUILESS_MAIN(TestTestModel)
#include "tst_testmodel.moc"
