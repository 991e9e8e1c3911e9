/*
 * Checks MainSettings, a key-value store kept as JSON in settings.json under appDataDir(). Before
 * each test, init deletes the file and calls resetForTest. The tests then read the file back
 * directly to check what put() wrote. Together they cover these cases: no file exists until the
 * first put, the exact indented output, values shared between instances, unknown keys kept on
 * rewrite, damaged files read as empty and then overwritten, and a failed write that still keeps
 * the value for the running program.
 */
#include "app/MainSettings.h"
#include "foundation/pathutil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestMainSettings : public QObject
{
    Q_OBJECT
private:
    // This is the file the tests read back after put(), so the expectations hold only if
    // MainSettings writes to the same place.
    QString path() const { return appDataDir().filePath("settings.json"); }
    void writeFile(const QByteArray& data)
    {
        QFile f(path());
        // A failing QVERIFY in this void helper records the failure and returns from the helper,
        // not from the calling test.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray readFile() const
    {
        QFile f(path());
        // A missing or unreadable file reads as an empty array, which fromJson turns into an empty
        // object.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
private slots:
    void init()
    {
        QFile::remove(path());
        // resetForTest is also called between instances in roundTripAcrossProcessesAndInstances,
        // where the test's name says it marks a new process.
        MainSettings::resetForTest();
    }

    void firstStartHasNoValue()
    {
        MainSettings s;
        QVERIFY(!s.get("lang").isValid());
        QVERIFY(!QFile::exists(path()));
        s.put("lang", "de-s");
        // These are the exact bytes: a four-space indent and a trailing newline, as
        // QJsonDocument's indented form writes them.
        QCOMPARE(readFile(), QByteArray("{\n    \"lang\": \"de-s\"\n}\n"));
    }

    void roundTripAcrossProcessesAndInstances()
    {
        {
            MainSettings s;
            s.put("lang", "fr-h");
            // The second put replaces the first, so only "en-s" may remain after the reset.
            s.put("lang", "en-s");
        }
        MainSettings::resetForTest();
        MainSettings a, b;
        QCOMPARE(a.get("lang").toString(), QString("en-s"));
        b.put("lang", "it-s");
        // a sees the value put through b without being recreated, so instances share one state.
        QCOMPARE(a.get("lang").toString(), QString("it-s"));
    }

    void otherKeysSurvive()
    {
        // "extra" is a key MainSettings never sets; the rewrite after put must keep it.
        writeFile("{\"lang\": \"en-s\", \"extra\": 42}");
        MainSettings s;
        s.put("lang", "ja-s");
        const QJsonObject o = QJsonDocument::fromJson(readFile()).object();
        QCOMPARE(o.value("extra").toInt(), 42);
        QCOMPARE(o.value("lang").toString(), QString("ja-s"));
    }

    void damagedFileReadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        // An array, a truncated object and an empty file each read as having no value, and the
        // following put must still leave a valid object.
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("invalid") << QByteArray("{\"lang\": ");
        QTest::newRow("empty") << QByteArray();
    }

    void damagedFileReadsEmpty()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        MainSettings s;
        QVERIFY(!s.get("lang").isValid());
        s.put("lang", "en-s");
        QCOMPARE(QJsonDocument::fromJson(readFile()).object().value("lang").toString(), QString("en-s"));
    }

    void unwritableFolderKeepsValueInMemory()
    {
        // A folder where the file should be: the write fails, the value still holds for this run.
        QVERIFY(QDir().mkpath(path()));
        MainSettings s;
        s.put("lang", "ko-s");
        QCOMPARE(s.get("lang").toString(), QString("ko-s"));
        // The folder is removed so that init's QFile::remove works on a plain file again in later
        // tests.
        QVERIFY(QDir(path()).removeRecursively());
    }
};

QTEST_GUILESS_MAIN(TestMainSettings)
#include "tst_mainsettings.moc"
