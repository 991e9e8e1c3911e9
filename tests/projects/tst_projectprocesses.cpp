// A project as other processes treat it: a conversion killed at random moments and resumed by a
// fresh process each time, and a second process entering a project that one already has open.

#include "ControllerFixture.h"
#include "RawProjectDb.h"

#include "projects/VoskProDb.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdio>

using namespace fixture;

namespace {

const char* const kConvertEnv = "TST_CHILD_CONVERT"; // "<project url>\n<file url>"
const char* const kEnterEnv = "TST_CHILD_ENTER";     // "<project url>"

// Child: opens the project as the project page does and converts the file, or resumes the
// conversion a killed process left. Exits 0 once the file is converted.
int convertChild(const QString& projectUrl, const QString& fileUrl)
{
    ProjectMainController* cp = enterProject(projectUrl);
    if (!cp)
        return 2;
    QObject::connect(cp, &ProjectMainController::stopped, qApp, &QCoreApplication::quit);
    QObject::connect(cp, &ProjectMainController::started, qApp, [](bool ok) {
        if (!ok)
            QCoreApplication::exit(3);
        fputs("started\n", stdout);
        fflush(stdout);
    });
    if (cp->isConvertingFile() && cp->convertStatus() == 0) {
        cp->convertContinue();
    } else if (cp->convertStatus() != 1) {
        cp->setConvertFileUrl(fileUrl);
        cp->startConvert();
    }
    if (cp->isStarting() || cp->isRunning())
        qApp->exec();
    return cp->convertStatus() == 1 && !cp->isConvertingFile() ? 0 : 4;
}

// Child: enters the project and holds it until killed; prints the outcome first.
int enterChild(const QString& projectUrl)
{
    ProjectsMgr* mgr = ProjectsMgr::instance();
    if (!mgr->enterProject(projectUrl)) {
        printf("refused\n%s\n", mgr->lastErr().toUtf8().constData());
        fflush(stdout);
        return 1;
    }
    printf("entered\n");
    fflush(stdout);
    return qApp->exec();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The samples of a WAV file: the bytes of its "data" chunk.
QByteArray wavData(const QByteArray& wav)
{
    int at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(wav.constData() + at + 4));
        if (id == "data")
            return wav.mid(at + 8, int(size));
        at += 8 + int(size) + int(size & 1);
    }
    return {};
}

struct StoredSeg
{
    double start = 0, end = 0;
    qint64 fstart = 0, fend = 0;
    QString html;
    bool operator==(const StoredSeg& o) const
    {
        return start == o.start && end == o.end && fstart == o.fstart && fend == o.fend && html == o.html;
    }
};

} // namespace

class TestProjectProcesses : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_media;
    QString m_root;
    QString m_speech;

    QProcessEnvironment childEnv(const char* name, const QString& value) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(name), value);
        return env;
    }

    QString newProject(const QString& name) const
    {
        return ProjectsMgr::instance()->createProject(name, QUrl::fromLocalFile(m_root).toString(), "en-s", 0.5, true);
    }

    // What a project database holds, checked as a fresh process would find it.
    static void readProject(const QString& dir, QMap<qint64, StoredSeg>& segs, QString& integrity)
    {
        // Killed before the first opening made it.
        if (!QFileInfo::exists(QDir(dir).absoluteFilePath("data"))) {
            integrity = QStringLiteral("ok");
            return;
        }
        try {
            readDb(dir, segs, integrity);
        } catch (const std::exception& e) {
            integrity = QString::fromUtf8(e.what());
        }
    }

    static void readDb(const QString& dir, QMap<qint64, StoredSeg>& segs, QString& integrity)
    {
        Sqlite3DB db;
        openRawProjectDb(db, QDir(dir).absoluteFilePath("data"));
        integrity = rawText(db, "PRAGMA integrity_check");
        // Killed while it was being created: the next opening gives it its schema.
        if (rawText(db, "select count(*) from sqlite_master where name='vres'") == QLatin1String("0"))
            return;
        Sqlite3Cursor cur = db.queryThrow(Sqlite3Sql("select id, start, end, fstart, fend, html from vres"));
        while (cur.moveNext()) {
            StoredSeg s;
            s.start = cur.getDouble(1);
            s.end = cur.getDouble(2);
            s.fstart = cur.getInt64(3);
            s.fend = cur.getInt64(4);
            s.html = cur.getText(5);
            segs.insert(cur.getInt64(0), s);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        QVERIFY(installTestModel());
        m_root = QDir::home().absoluteFilePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(m_root));
        const QStringList words{"one two three",
                                "hello world",
                                "four five six",
                                "seven eight nine",
                                "world hello zero",
                                "two four six eight",
                                "one three five seven nine"};
        QStringList sentences;
        for (int i = 0; i < 40; ++i)
            sentences << words[(i * 3) % words.size()] + QLatin1Char(' ') + words[(i + 1) % words.size()];
        m_speech = m_media.filePath("speech.wav");
        QVERIFY(speakOverNoise(m_speech, sentences, 1.0));
    }

    void killedConversionResumesWithoutLoss()
    {
        const QString fileUrl = QUrl::fromLocalFile(m_speech).toString();
        const QByteArray input = wavData(readAll(m_speech));
        QVERIFY(input.size() > 32000 * 120);

        // One uninterrupted run sets the pace of the kills.
        const QString refUrl = newProject("reference");
        QVERIFY(!refUrl.isEmpty());
        QElapsedTimer clock;
        clock.start();
        qint64 startMs = 0;
        {
            QProcess child;
            child.setProcessEnvironment(childEnv(kConvertEnv, refUrl + '\n' + fileUrl));
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(child.waitForReadyRead(60000));
            startMs = clock.elapsed();
            QVERIFY(child.waitForFinished(300000));
            QCOMPARE(child.exitCode(), 0);
        }
        const qint64 convertMs = qMax<qint64>(clock.elapsed() - startMs, 100);

        const QString url = newProject("killed");
        QVERIFY(!url.isEmpty());
        const QString dir = QUrl(url).toLocalFile();
        QMap<qint64, StoredSeg> seen;
        const QString wavPath = QDir(dir).absoluteFilePath("data.wav");
        auto wavBytes = [&wavPath] { return qMax<qint64>(0, QFileInfo(wavPath).size() - 44); };
        auto* rng = QRandomGenerator::global();
        // Kill points spread over the file, one in each 1/25 of it; every fourth run is killed
        // instead while it still starts up (opening, loading the models, cutting the audio back).
        constexpr int kSteps = 25;
        int step = 0;
        int kills = 0, killsConverting = 0;
        for (int round = 0;; ++round) {
            QVERIFY2(round < 4 * kSteps, "the conversion made no headway");
            QProcess child;
            child.setProcessEnvironment(childEnv(kConvertEnv, url + '\n' + fileUrl));
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(child.waitForStarted());
            const bool duringStart = round % 4 == 3;
            bool finished = false;
            if (duringStart) {
                finished = child.waitForFinished(rng->bounded(int(startMs) + 1));
            } else if (step < kSteps) {
                // The audio written passes the kill point (the stored results trail it).
                const qint64 target = qint64((step + rng->generateDouble()) / kSteps * input.size());
                ++step;
                while (!(finished = child.state() == QProcess::NotRunning) && wavBytes() < target)
                    child.waitForFinished(5);
            } else {
                finished = child.waitForFinished(300000);
            }
            if (finished) {
                QCOMPARE(child.exitStatus(), QProcess::NormalExit);
                QCOMPARE(child.exitCode(), 0);
                if (!duringStart && step >= kSteps)
                    break;
                continue;
            }
            if (!duringStart)
                ++killsConverting;
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            ++kills;

            const QVariantMap m = ProjectsMgr::projectInfoFromManifest(QDir(dir).absoluteFilePath("manifest"));
            QCOMPARE(m.value("name").toString(), QStringLiteral("killed"));
            QMap<qint64, StoredSeg> now;
            QString integrity;
            readProject(dir, now, integrity);
            QCOMPARE(integrity, QStringLiteral("ok"));
            for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                QVERIFY2(now.value(it.key()) == it.value(),
                         qPrintable(QStringLiteral("segment %1 lost").arg(it.key())));
            seen = now;
        }
        QVERIFY2(killsConverting >= 20, qPrintable(QString::number(killsConverting)));

        QMap<qint64, StoredSeg> final;
        QString integrity;
        readProject(dir, final, integrity);
        QCOMPARE(integrity, QStringLiteral("ok"));
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(final.value(it.key()) == it.value(), qPrintable(QStringLiteral("segment %1 lost").arg(it.key())));

        // Each second of the input exactly once.
        const QByteArray pcm = readAll(QDir(dir).absoluteFilePath("data.wav")).mid(44);
        QCOMPARE(pcm.size(), input.size());
        QVERIFY(pcm == input);

        // Times relate to byte offsets as in the uninterrupted run: each segment starts where the
        // one before ended, and its words lie within its bytes (32 per millisecond).
        QVERIFY(final.size() >= 10);
        qint64 expectStart = 0;
        for (auto it = final.cbegin(); it != final.cend(); ++it) {
            const StoredSeg& s = it.value();
            const QString where = QStringLiteral("segment %1 [%2, %3] at bytes [%4, %5]")
                                      .arg(it.key())
                                      .arg(s.start)
                                      .arg(s.end)
                                      .arg(s.fstart)
                                      .arg(s.fend);
            QVERIFY2(s.fstart == expectStart && s.fend > s.fstart, qPrintable(where));
            QVERIFY2(s.start >= s.fstart / 32000.0 - 0.3 && s.end <= s.fend / 32000.0 + 0.3, qPrintable(where));
            expectStart = s.fend;
        }
        QVERIFY(expectStart <= pcm.size());

        qInfo("%d kills (%d while converting), start %lld ms, conversion %lld ms, %d segments", kills, killsConverting,
              startMs, convertMs, int(final.size()));
    }

    void secondProcessCannotEnter()
    {
        const QString url = newProject("shared");
        QVERIFY(!url.isEmpty());
        QProcess first;
        first.setProcessEnvironment(childEnv(kEnterEnv, url));
        first.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(first.waitForReadyRead(30000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("entered"));

        // Nor may this process enter it.
        QVERIFY(!ProjectsMgr::instance()->enterProject(url));
        QVERIFY(ProjectsMgr::instance()->lastErr().contains("open in another window"));

        QProcess second;
        second.setProcessEnvironment(childEnv(kEnterEnv, url));
        second.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
        const QList<QByteArray> lines = second.readAllStandardOutput().split('\n');
        QCOMPARE(lines.value(0), QByteArray("refused"));
        QVERIFY2(lines.value(1).contains("open in another window"), lines.value(1).constData());
        // Nothing was added to the folder that an export or import would carry along.
        QCOMPARE(QDir(QUrl(url).toLocalFile()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"manifest"});

        // The system lets go of the lock of a killed process.
        first.kill();
        QVERIFY(first.waitForFinished(30000));
        QVERIFY(ProjectsMgr::instance()->enterProject(url));
        // Entering it again from the same window keeps it.
        QVERIFY(ProjectsMgr::instance()->enterProject(url));
        ProjectsMgr::instance()->existProject();
        QVERIFY(ProjectsMgr::instance()->enterProject(url));
        ProjectsMgr::instance()->existProject();
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList convert = QString::fromLocal8Bit(qgetenv(kConvertEnv)).split('\n');
    if (convert.size() == 2)
        return convertChild(convert[0], convert[1]);
    const QString enter = QString::fromLocal8Bit(qgetenv(kEnterEnv));
    if (!enter.isEmpty())
        return enterChild(enter);
    TestProjectProcesses t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_projectprocesses.moc"
