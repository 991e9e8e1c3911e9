/*
 * Tests the ChineseConverter wrapper around OpenCC. It checks conversion with s2tw.json over a
 * data table, and that text passes through unchanged before any init or after a failed one. It
 * also checks that a second init keeps the configuration loaded first, and that two threads can
 * share one converter. StderrCapture checks that a failed load prints exactly one error line.
 * writeConfig builds a one-entry configuration whose output shows which configuration is in
 * effect.
 */
#include "foundation/ChineseConverter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {
// Captures what is written to the standard error stream while it lives.
class StderrCapture
{
public:
    // Flushes first so output buffered before the capture stays on the real stream. Then it keeps
    // a duplicate of descriptor 2 and points descriptor 2 at an anonymous temporary file.
    StderrCapture()
    {
        fflush(stderr);
        saved = dup(2);
        file = tmpfile();
        dup2(fileno(file), 2);
    }
    // Undoes the redirection and returns everything written to stderr in the meantime. Call it
    // once per capture, since it closes both the saved descriptor and the temporary file.
    QByteArray take()
    {
        // Flushing before restoring makes stdio-buffered text land in the file rather than on the
        // terminal.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        // Writes left the file position at the end, so reading must start from the beginning.
        rewind(file);
        QByteArray out;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, file)) > 0)
            out.append(buf, int(n));
        fclose(file);
        return out;
    }

private:
    int saved = -1;
    FILE* file = nullptr;
};

// A configuration with a one-entry text dictionary, to tell which configuration is in use.
QString writeConfig(const QTemporaryDir& dir, const QString& from, const QString& to)
{
    QFile dict(dir.filePath("dict.txt"));
    dict.open(QIODevice::WriteOnly);
    dict.write((from + "\t" + to + "\n").toUtf8());
    dict.close();
    QFile cfg(dir.filePath("custom.json"));
    cfg.open(QIODevice::WriteOnly);
    cfg.write(R"({"name":"custom","segmentation":{"type":"mmseg","dict":{"type":"text","file":"dict.txt"}},)"
              R"("conversion_chain":[{"dict":{"type":"text","file":"dict.txt"}}]})");
    cfg.close();
    // Returns the file's absolute path, which firstConfigStays passes to init unchanged.
    return cfg.fileName();
}
} // namespace

class TestChineseConverter : public QObject
{
    Q_OBJECT
private slots:
    void simplifiedToTaiwan_data();
    void simplifiedToTaiwan();
    void missingConfigPassesThrough();
    void firstConfigStays();
    void concurrentConversions();
};

void TestChineseConverter::simplifiedToTaiwan_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("words") << QString::fromUtf8("软件 里面 头发") << QString::fromUtf8("軟件 裡面 頭髮");
    // An empty input must give an empty result.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("latin unchanged") << QString("hello 42") << QString("hello 42");
}

void TestChineseConverter::simplifiedToTaiwan()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    ChineseConverter conv;
    QVERIFY(conv.init("s2tw.json"));
    QCOMPARE(conv.convert(input), expected);
}

void TestChineseConverter::missingConfigPassesThrough()
{
    ChineseConverter conv;
    const QString text = QString::fromUtf8("软件");
    QCOMPARE(conv.convert(text), text); // before any init

    StderrCapture cap;
    const bool ok = conv.init("no-such-config.json");
    const QByteArray err = cap.take();
    QVERIFY(!ok);
    // endsWith together with a newline count of 1 rules out a second line or a message spread over
    // several lines.
    QVERIFY2(err.startsWith("OpenCC Error: ") && err.endsWith("\n") && err.count('\n') == 1, err.constData());
    QCOMPARE(conv.convert(text), text);
}

void TestChineseConverter::firstConfigStays()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString custom = writeConfig(dir, QString::fromUtf8("甲"), QString::fromUtf8("乙"));

    ChineseConverter conv;
    QVERIFY(conv.init(custom)); // an absolute name is taken as it is
    QVERIFY(conv.init("s2tw.json"));
    // 甲 is only in the custom dictionary, so it becomes 乙, while 软件 stays simplified. If the
    // second init had replaced the configuration, s2tw would have given 軟件, as in the data table.
    QCOMPARE(conv.convert(QString::fromUtf8("甲软件")), QString::fromUtf8("乙软件"));
}

void TestChineseConverter::concurrentConversions()
{
    ChineseConverter conv;
    QVERIFY(conv.init("s2tw.json"));
    const QString in = QString::fromUtf8("软件 里面 头发");
    const QString want = QString::fromUtf8("軟件 裡面 頭髮");
    // Both threads run the same loop on one converter, 600 conversions in all, and each mismatch
    // is counted atomically.
    std::atomic<int> wrong{0};
    auto work = [&] {
        for (int i = 0; i < 300; ++i)
            if (conv.convert(in) != want)
                ++wrong;
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(TestChineseConverter)
#include "tst_chineseconverter.moc"
