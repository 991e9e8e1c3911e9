/*
 * Tests how ProjectManifest writes and reads a project's manifest file: the exact bytes of a new
 * manifest, a round trip with odd text and large integers, reads that yield an empty map for
 * missing or malformed files, a failed save into a missing folder, and project detection by an
 * empty manifest. Two tests check that an earlier manifest stays readable when a writer is killed
 * mid-write and when the disk is full. The same executable is also the writer child: main runs
 * writerLoop instead of the tests when kWriterEnv is set. The full-disk test needs a tmpfs mount
 * and skips when none can be made.
 */
#include "projects/ProjectManifest.h"

#include "TmpfsMount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Its value is the project folder. The kill test sets it only in the environment of the child it
// starts.
const char* const kWriterEnv = "TST_MANIFEST_WRITER_DIR";

// A manifest large enough that one write takes a while, so a kill often lands inside it.
QVariantMap bigManifest(int round)
{
    QVariantMap m;
    m.insert(QStringLiteral("name"), QStringLiteral("Interview"));
    // The round number makes each write differ from the one before.
    m.insert(QStringLiteral("convert_cur"), round);
    for (int i = 0; i < 2000; ++i)
        m.insert(QStringLiteral("pad%1").arg(i, 4, 10, QLatin1Char('0')), QString(40, QLatin1Char('x')));
    return m;
}

// Child process: rewrite the manifest until killed, telling the parent after the first write.
int writerLoop(const QString& dir)
{
    const QString path = ProjectManifest::manifestPath(dir);
    // The loop never ends on its own. It leaves only when a save fails, with exit code 2, or when
    // the parent kills the process.
    for (int round = 0;; ++round) {
        if (!ProjectManifest::saveProjectManifest(path, bigManifest(round)))
            return 2;
        // Printing after the first save means a manifest exists before the parent can kill this
        // process. The flush is needed because stdout is a pipe here and would otherwise hold the
        // line back.
        if (round == 0) {
            fputs("ready\n", stdout);
            fflush(stdout);
        }
    }
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so a failed read compares equal to an
    // empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Inside a void helper a failed QVERIFY returns only from the helper. The failure is recorded,
    // but the calling test keeps running.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

} // namespace

class TstProjectManifest : public QObject
{
    Q_OBJECT
private slots:
    void newManifestBytes();
    void roundTrip();
    void tolerantRead_data();
    void tolerantRead();
    void writeIntoMissingFolderFails();
    void emptyManifestStillMarksProject();
    void killDuringWritesKeepsReadableManifest();
    void fullDiskKeepsOldManifest();
};

void TstProjectManifest::newManifestBytes()
{
    QTemporaryDir dir;
    const QString path = ProjectManifest::manifestPath(dir.path());
    QVariantMap m;
    m.insert(QStringLiteral("name"), QStringLiteral("Q3/Q4 review"));
    m.insert(QStringLiteral("lang"), QStringLiteral("en-s"));
    m.insert(QStringLiteral("srate"), 0.5);
    m.insert(QStringLiteral("created"), qint64(1700000000));
    m.insert(QStringLiteral("disable_speaker"), false);
    QVERIFY(ProjectManifest::saveProjectManifest(path, m));
    // The expected bytes fix the format. Keys are sorted, indented by four spaces, the slash in
    // the name is not escaped, numbers stay unquoted, and the file ends with a newline.
    const QByteArray expected = "{\n"
                                "    \"created\": 1700000000,\n"
                                "    \"disable_speaker\": false,\n"
                                "    \"lang\": \"en-s\",\n"
                                "    \"name\": \"Q3/Q4 review\",\n"
                                "    \"srate\": 0.5\n"
                                "}\n";
    QCOMPARE(readAll(path), expected);
}

void TstProjectManifest::roundTrip()
{
    QTemporaryDir dir;
    const QString path = ProjectManifest::manifestPath(dir.path());
    QVariantMap m;
    m.insert(QStringLiteral("name"), QString::fromUtf8("Réunion \"été\""));
    m.insert(QStringLiteral("convert"), QStringLiteral("file:///tmp/a b.mp3"));
    m.insert(QStringLiteral("convert_status"), -1);
    // 123456789012 is beyond the 32-bit range, so it checks that the value comes back as a full
    // 64-bit integer.
    m.insert(QStringLiteral("convert_cur"), qint64(123456789012));
    m.insert(QStringLiteral("disable_speaker"), true);
    QVERIFY(ProjectManifest::saveProjectManifest(path, m));
    // A rewrite replaces the whole file, dropping keys no longer in the map.
    m.remove(QStringLiteral("convert_status"));
    QVERIFY(ProjectManifest::saveProjectManifest(path, m));

    const QVariantMap back = ProjectManifest::projectInfoFromManifest(path);
    // The second save dropped convert_status, so equal key lists show that the second save
    // replaced the file rather than merging into it.
    QCOMPARE(back.keys(), m.keys());
    QCOMPARE(back.value("name").toString(), m.value("name").toString());
    QCOMPARE(back.value("convert").toString(), m.value("convert").toString());
    QCOMPARE(back.value("convert_cur").toLongLong(), qint64(123456789012));
    QCOMPARE(back.value("disable_speaker").toBool(), true);
}

void TstProjectManifest::tolerantRead_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("keys");

    // Every row except the last expects zero keys. Only content that parses as a JSON object
    // yields entries, two for the last row.
    QTest::newRow("missing file") << false << QByteArray() << 0;
    QTest::newRow("empty file") << true << QByteArray() << 0;
    QTest::newRow("array") << true << QByteArray("[1, 2, {\"name\": \"x\"}]") << 0;
    QTest::newRow("number") << true << QByteArray("42") << 0;
    QTest::newRow("truncated object") << true << QByteArray("{\n    \"lang\": \"en-s\",\n    \"na") << 0;
    // The explicit length of 4 keeps the leading NUL byte, which would otherwise end the string at
    // zero bytes.
    QTest::newRow("binary garbage") << true << QByteArray("\x00\xff\xfe{", 4) << 0;
    QTest::newRow("object") << true << QByteArray("{\"lang\": \"en-s\", \"srate\": 0.3}") << 2;
}

void TstProjectManifest::tolerantRead()
{
    QFETCH(bool, create);
    QFETCH(QByteArray, content);
    QFETCH(int, keys);
    QTemporaryDir dir;
    const QString path = ProjectManifest::manifestPath(dir.path());
    if (create)
        writeFile(path, content);
    QCOMPARE(ProjectManifest::projectInfoFromManifest(path).size(), keys);
}

void TstProjectManifest::writeIntoMissingFolderFails()
{
    QTemporaryDir dir;
    // The folder "gone" is never created, so the save must fail and must leave no file behind.
    const QString path = ProjectManifest::manifestPath(dir.filePath("gone"));
    QVERIFY(!ProjectManifest::saveProjectManifest(path, {{"name", "x"}}));
    QVERIFY(!QFileInfo::exists(path));
}

void TstProjectManifest::emptyManifestStillMarksProject()
{
    QTemporaryDir dir;
    QVERIFY(!ProjectManifest::isProjectDir(dir.path()));
    // An empty file is enough for isProjectDir, although reading that file yields an empty map.
    writeFile(ProjectManifest::manifestPath(dir.path()), QByteArray());
    QVERIFY(ProjectManifest::isProjectDir(dir.path()));
    QVERIFY(ProjectManifest::projectInfoFromManifest(ProjectManifest::manifestPath(dir.path())).isEmpty());
}

void TstProjectManifest::killDuringWritesKeepsReadableManifest()
{
    QTemporaryDir dir;
    const QString path = ProjectManifest::manifestPath(dir.path());
    // Every round starts a fresh writer on the same folder. From round 1 on, a manifest from an
    // earlier round is already there when the kill lands.
    for (int round = 0; round < 25; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWriterEnv), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(20000), "writer did not start writing");
        // bounded(1, 30) waits 1 to 29 ms, which spreads the kills over different points of a
        // write.
        QTest::qWait(QRandomGenerator::global()->bounded(1, 30));
        child.kill();
        QVERIFY(child.waitForFinished(20000));

        const QByteArray bytes = readAll(path);
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        QVERIFY2(
            doc.isObject(),
            qPrintable(QStringLiteral("round %1: %2 bytes, %3").arg(round).arg(bytes.size()).arg(err.errorString())));
        // Every version the writer saves has the name "Interview", so this holds whichever round's
        // manifest survived.
        QCOMPARE(doc.object().value("name").toString(), QStringLiteral("Interview"));
    }
}

void TstProjectManifest::fullDiskKeepsOldManifest()
{
    QTemporaryDir dir;
    // The tmpfs is 256 KiB. The filler written below takes what space remains.
    TmpfsMount disk(dir.filePath("disk"), 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));
    const QString path = ProjectManifest::manifestPath(disk.path());
    const QVariantMap before{
        {"name", "Interview"}, {"lang", "en-s"}, {"convert", "file:///m.mp3"}, {"convert_status", 0}};
    QVERIFY(ProjectManifest::saveProjectManifest(path, before));
    const QByteArray oldBytes = readAll(path);
    QVERIFY(disk.fill("filler") > 0);

    // Both a small rewrite and one larger than a write buffer.
    for (const QVariantMap& after : {QVariantMap{{"name", "Renamed"}, {"convert_cur", 480000}}, bigManifest(7)}) {
        // Each rewrite must report failure and leave the earlier bytes untouched.
        QVERIFY(!ProjectManifest::saveProjectManifest(path, after));
        QCOMPARE(readAll(path), oldBytes);
    }
    // No temporary file is left to take the space.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"filler", "manifest"}));
}

int main(int argc, char** argv)
{
    // This check comes before QCoreApplication is built because writerLoop needs no application
    // object.
    const QByteArray writerDir = qgetenv(kWriterEnv);
    if (!writerDir.isEmpty())
        return writerLoop(QString::fromLocal8Bit(writerDir));
    QCoreApplication app(argc, argv);
    TstProjectManifest t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_projectmanifest.moc"
