// One export file: its temporary is its own and new, a failed write says why at once, and only
// a complete file takes the final name.
#include "TmpfsMount.h"

#include "export/ExportFile.h"
#include "foundation/pathutil.h"

#include <QIODevice>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestExportFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    int m_run = 0;

    QString fresh()
    {
        const QString dir = m_tmp.filePath(QString::number(++m_run));
        QDir().mkpath(dir);
        return dir;
    }

private slots:
    void leftoverLinksAreNeverFollowed();
    void twoWritersOfOneNameKeepApart();
    void longNamesLeaveRoomForTheTemporary();
    void fullDiskFailsAtOnce_data();
    void fullDiskFailsAtOnce();
};

// A link under the old fixed temporary name, and one under the final name: neither target is
// written, and the final name becomes the export's own file.
void TestExportFile::leftoverLinksAreNeverFollowed()
{
    const QString dir = fresh();
    const QString victim = dir + "/victim";
    QVERIFY(writeAll(victim, "keep me"));
    const QString path = dir + "/out.txt";
    QVERIFY(QFile::link(victim, path + ".part"));
    QVERIFY(QFile::link(victim, path));
    {
        ExportFile f(path);
        QVERIFY2(f.open(), qPrintable(f.errorText()));
        const QString temp = f.tempPath();
        QVERIFY(temp.startsWith(path + "."));
        QVERIFY(temp.endsWith(".part"));
        QVERIFY(temp != path + ".part");
        QVERIFY(QFileInfo(temp).isFile() && !QFileInfo(temp).isSymLink());
        QVERIFY(f.write("new text"));
        QVERIFY2(f.commit(), qPrintable(f.errorText()));
    }
    QCOMPARE(readAll(victim), QByteArray("keep me"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(readAll(path), QByteArray("new text"));
    QCOMPARE(entries(dir), QStringList({"out.txt", "out.txt.part", "victim"}));
    QVERIFY(QFileInfo(path + ".part").isSymLink());
}

// Two writers of one name at once (a project named like the highlights file once did this):
// each has a temporary of its own, and the name ends up holding one of them whole.
void TestExportFile::twoWritersOfOneNameKeepApart()
{
    const QString dir = fresh();
    const QString path = dir + "/same.pdf";
    const QByteArray first(100000, 'a'), second(50000, 'b');
    {
        ExportFile a(path), b(path);
        QVERIFY(a.open());
        QVERIFY(b.open());
        QVERIFY(a.tempPath() != b.tempPath());
        QVERIFY(a.write(first));
        QVERIFY(b.write(second));
        QVERIFY(a.commit());
        QCOMPARE(readAll(path), first);
        QVERIFY(b.commit());
    }
    QCOMPARE(readAll(path), second);
    QCOMPARE(entries(dir), QStringList({"same.pdf"}));

    // One that is not committed leaves nothing, and the other's file is untouched.
    {
        ExportFile c(path);
        QVERIFY(c.open());
        QVERIFY(c.device().write("partial") == 7);
    }
    QCOMPARE(entries(dir), QStringList({"same.pdf"}));
    QCOMPARE(readAll(path), second);
}

void TestExportFile::longNamesLeaveRoomForTheTemporary()
{
    const QString dir = fresh();
    const int max = pathutil::nameMax(QDir(dir));
    const QString name = QString(max, QLatin1Char('n')).left(max - 4) + ".txt";
    const QString path = ExportFile::fittedPath(QDir(dir), name);
    QVERIFY(path.endsWith(".txt"));
    QVERIFY(QFileInfo(path).fileName().toUtf8().size() + ExportFile::kTempExtra <= max);
    ExportFile f(path);
    QVERIFY2(f.open(), qPrintable(f.errorText()));
    QCOMPARE(QFileInfo(f.tempPath()).fileName().toUtf8().size(), QFileInfo(path).fileName().toUtf8().size() + 12);
    QVERIFY(f.write("x"));
    QVERIFY(f.commit());
    QCOMPARE(readAll(path), QByteArray("x"));
}

void TestExportFile::fullDiskFailsAtOnce_data()
{
    QTest::addColumn<bool>("throughDevice");
    QTest::addColumn<int>("room"); // bytes left free before the write
    QTest::newRow("write, no room") << false << 0;
    QTest::newRow("write, some room") << false << 20000;
    QTest::newRow("device, no room") << true << 0;
    QTest::newRow("device, some room") << true << 20000;
}

// The write that does not fit fails itself with the system's reason, even when part of it fit;
// nothing stays on the disk.
void TestExportFile::fullDiskFailsAtOnce()
{
    QFETCH(bool, throughDevice);
    QFETCH(int, room);
    TmpfsMount disk(fresh() + "/disk", 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable("cannot mount a tmpfs: " + disk.error()));
    const qint64 filled = disk.fill("filler");
    QVERIFY(filled > 0);
    QVERIFY(QFile::resize(disk.path() + "/filler", qMax<qint64>(0, filled - room)));
    {
        ExportFile f(disk.path() + "/big.txt");
        QVERIFY2(f.open(), qPrintable(f.errorText()));
        const QByteArray big(200 * 1024, 'x');
        if (throughDevice) {
            QCOMPARE(f.device().write(big), qint64(-1));
        } else {
            QVERIFY(!f.write(big));
        }
        QCOMPARE(f.errorText(), QString("No space left on device"));
        QVERIFY(!f.commit());
        QCOMPARE(f.errorText(), QString("No space left on device"));
    }
    QCOMPARE(entries(disk.path()), QStringList({"filler"}));
}

QTEST_GUILESS_MAIN(TestExportFile)
#include "tst_exportfile.moc"
