/*
 * Exercises ziputil::unzipThrow and ziputil::zipFilesThrow. Each test writes a fixture archive
 * with libarchive, as zip or as gzip-compressed tar, unpacks it into an out folder inside a fresh
 * temporary folder, and checks which files, folders and names appear, what the call returns and
 * the exact error texts. unzipThrow returns the absolute path of the first entry it writes, or an
 * empty string when nothing is written or the run is canceled. The progress and cancel tests run
 * the unpacking on a worker thread and put a named pipe where one file will go, so a reader thread
 * decides how fast that file is written and when to raise the cancel flag.
 */
#include "foundation/ziputil.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// One archive member to write; its kind letter picks the entry type in writeArchive.
struct Entry
{
    char kind; // 'd' folder, 'f' file, 'l' symbolic link, 'h' hard link
    QByteArray name;
    QByteArray data; // file content, or the link's target
};
using Entries = QList<Entry>;

// Short constructors for the four kinds; for both kinds of link the target goes in data.
Entry dirE(const char* n)
{
    return {'d', n, {}};
}
Entry fileE(const char* n, const QByteArray& d)
{
    return {'f', n, d};
}
Entry linkE(const char* n, const char* to)
{
    return {'l', n, to};
}
Entry hardE(const char* n, const char* to)
{
    return {'h', n, to};
}

// Writes the fixture with libarchive's own writer; format "zip" or "tar.gz".
void writeArchive(const QString& path, const QString& format, const Entries& entries)
{
    // Zip, or a pax tar passed through gzip; any format other than zip takes the tar branch.
    archive* a = archive_write_new();
    if (format == "zip") {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    QVERIFY(archive_write_open_filename(a, path.toUtf8().constData()) == ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (e.kind) {
        case 'd':
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case 'f':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, e.data.size());
            break;
        case 'l':
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.data.constData());
            break;
        // A hard link is a regular entry that names a target and has no content of its own.
        case 'h':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, e.data.constData());
            break;
        }
        // Warnings from the writer are accepted; only failures stop the fixture.
        QVERIFY(archive_write_header(a, entry) >= ARCHIVE_WARN);
        // Only files with content write data; an entry of size zero needs no data call.
        if (e.kind == 'f' && !e.data.isEmpty())
            QCOMPARE(archive_write_data(a, e.data.constData(), size_t(e.data.size())), la_ssize_t(e.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Seeded with a fixed value, so the same n yields the same bytes on every call; the round-trip
// test relies on this to build its expected content with a second call.
QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.generate() & 0xff);
    return b;
}

// A file that cannot be opened reads as a marker text rather than as empty, so a missing file
// never matches expected content, not even empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An absolute path outside the temporary folder, used as an entry name that must not be written;
// init deletes it so a leftover cannot fail the absence check or hide a real write.
const char* const kAbsProbe = "/tmp/sonavert-ziputil-absolute-probe";
} // namespace

Q_DECLARE_METATYPE(Entries)

// Receives progress the way the model installer does, through an invokable member.
class ProgressProbe : public QObject
{
    Q_OBJECT
public:
    // One progress call: bytes read so far, total bytes, and the name of the entry being unpacked.
    struct Report
    {
        qint64 pos;
        qint64 total;
        QString name;
    };
    QList<Report> reports;
    // Invoked by name from unzipThrow; the check requires every call to arrive on the probe's own
    // thread, so calls made from a worker must be queued and are then delivered by the waiting
    // test's event processing.
    Q_INVOKABLE void unzipProgressUpdate(qint64 pos, qint64 total, const QString& name)
    {
        QVERIFY(QThread::currentThread() == thread());
        reports.append({pos, total, name});
    }
};

class TestZipUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void unpack_data();
    void unpack();
    void damagedArchive_data();
    void damagedArchive();
    void noArchiveUnpacksNothing_data();
    void noArchiveUnpacksNothing();
    void emptyFileHasNoEntries();
    void existingFileOverwritten();
    void folderWhereFileMustGo();
    void sizeBoundRefused_data();
    void sizeBoundRefused();
    void progressStaysWithinArchive();
    void cancelEndsBetweenBlocks();
    void zipWriterRoundTrip();

private:
    // Recreated by init before each test, with an empty out folder as the unpack target.
    std::unique_ptr<QTemporaryDir> tmp;
    QString outDir() const { return tmp->filePath("out"); }
};

void TestZipUtil::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    QVERIFY(QDir(tmp->path()).mkdir("out"));
    QFile::remove(kAbsProbe);
}

void TestZipUtil::unpack_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("first");     // relative to the target folder, "" for none
    QTest::addColumn<QStringList>("files"); // "path=content"
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("absent"); // relative to the target folder

    // Each scenario runs for both formats, with the format as a prefix of the row name.
    for (const QString format : {"zip", "tar.gz"}) {
        const QByteArray f = format.toLatin1() + ": ";
        QTest::newRow(f + "folder first")
            << format << Entries{dirE("m/"), fileE("m/a", "A"), fileE("m/b/c", "C")} << "m"
            << QStringList{"m/a=A", "m/b/c=C"} << QStringList{"m", "m/b"} << QStringList{};
        QTest::newRow(f + "single file without folder entry")
            << format << Entries{fileE("m/x", "X")} << "m/x" << QStringList{"m/x=X"} << QStringList{"m"}
            << QStringList{};
        // Entries that name the target folder itself create nothing, and a leading ./ is stripped
        // from the rest.
        QTest::newRow(f + "dot-slash prefixes")
            << format << Entries{dirE("./"), dirE("."), dirE("./m/"), fileE("./m/a", "A")} << "m"
            << QStringList{"m/a=A"} << QStringList{"m"} << QStringList{};
        // Colon, question mark, bar, star, angle brackets, double quote and tab are removed from
        // names, so a:b?c is written as abc.
        QTest::newRow(f + "characters dropped from names")
            << format << Entries{fileE("a:b?c", "N"), fileE("d|e*f<g>\"h\ti", "M")} << "abc"
            << QStringList{"abc=N", "defghi=M"} << QStringList{} << QStringList{};
        // Relative escapes, an absolute name, a name that climbs out through m/.. and a folder
        // outside are all skipped, while the ordinary entry after them is still written.
        QTest::newRow(f + "names leaving the folder skipped")
            << format
            << Entries{fileE("../escape", "E"), fileE(kAbsProbe, "E"), fileE("m/../../escape2", "E"),
                       dirE("../outside/"), fileE("ok", "K")}
            << "ok" << QStringList{"ok=K"} << QStringList{}
            << QStringList{"../escape", "../escape2", "../outside", kAbsProbe};
        // Symbolic links are not created, whatever their target.
        QTest::newRow(f + "links skipped")
            << format << Entries{fileE("m/a", "A"), linkE("m/link", "/etc/passwd"), linkE("m/up", "../..")} << "m/a"
            << QStringList{"m/a=A"} << QStringList{"m"} << QStringList{"m/link", "m/up"};
        // When every entry is skipped, the result is an empty string.
        QTest::newRow(f + "no entries written") << format << Entries{fileE("../only-escape", "E")} << ""
                                                << QStringList{} << QStringList{} << QStringList{"../only-escape"};
    }
    // The zip reader itself takes a backslash for a folder separator.
    QTest::newRow("tar.gz: backslash dropped")
        << "tar.gz" << Entries{fileE("d\\e", "B")} << "de" << QStringList{"de=B"} << QStringList{} << QStringList{};
    // The hard link entry is skipped, so only m/a exists.
    QTest::newRow("tar.gz: hard link skipped")
        << "tar.gz" << Entries{fileE("m/a", "A"), hardE("m/hard", "m/a")} << "m/a" << QStringList{"m/a=A"}
        << QStringList{"m"} << QStringList{"m/hard"};
}

void TestZipUtil::unpack()
{
    QFETCH(QString, format);
    QFETCH(Entries, entries);
    QFETCH(QString, first);
    QFETCH(QStringList, files);
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, absent);

    const QString archivePath = tmp->filePath("fixture." + format);
    writeArchive(archivePath, format, entries);
    const QDir dest(outDir());
    QString got;
    try {
        // A method name with no receiver: no progress is reported, and the unpacking must still
        // succeed.
        got = ziputil::unzipThrow(archivePath, dest, nullptr, "unzipProgressUpdate");
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    // The expected first path is absolute, built from the relative name given in the row.
    QCOMPARE(got, first.isEmpty() ? QString() : dest.absoluteFilePath(first));
    for (const QString& spec : files) {
        const QString path = spec.section('=', 0, 0);
        QCOMPARE(readAll(dest.filePath(path)), spec.section('=', 1).toUtf8());
    }
    for (const QString& d : dirs)
        QVERIFY2(QFileInfo(dest.filePath(d)).isDir(), qPrintable(d));
    for (const QString& a : absent) {
        // Absolute names such as the probe are checked where they are; isSymLink catches a
        // dangling link, which exists() reports as absent.
        const QFileInfo info(QDir::isAbsolutePath(a) ? a : dest.filePath(a));
        QVERIFY2(!info.exists() && !info.isSymLink(), qPrintable(a));
    }
    // Nothing but the archive and the target folder beside it.
    QCOMPARE(QDir(tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

void TestZipUtil::damagedArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated zip") << "zip";
    QTest::newRow("truncated tar.gz") << "tar.gz";
}

void TestZipUtil::damagedArchive()
{
    QFETCH(QString, kind);
    const QString archivePath = tmp->filePath("damaged." + kind);
    // 300000 random bytes do not compress, so cutting the file in half cuts into this entry's data
    // and not only into the archive's trailer.
    writeArchive(archivePath, kind, {dirE("m/"), fileE("m/big", randomBytes(300000))});
    QFile f(archivePath);
    QVERIFY(f.resize(f.size() / 2));
    try {
        ziputil::unzipThrow(archivePath, QDir(outDir()), nullptr, nullptr);
        QFAIL("a damaged archive passed as a good one");
    } catch (const std::runtime_error& e) {
        const QString msg = QString::fromUtf8(e.what());
        const QString prefix = QStringLiteral("read %1 error. ").arg(archivePath);
        // The message must be the fixed prefix with the archive path, followed by a non-empty
        // reason.
        QVERIFY2(msg.startsWith(prefix) && msg.size() > prefix.size(), e.what());
    }
}

void TestZipUtil::noArchiveUnpacksNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("random bytes") << "random";
    QTest::newRow("text") << "text";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("a folder") << "folder";
}

void TestZipUtil::noArchiveUnpacksNothing()
{
    QFETCH(QString, kind);
    // Four inputs that are not archives: random bytes, plain text, a path that does not exist, and
    // a folder. Each must return an empty string without throwing and leave out empty.
    const QString path = tmp->filePath("input-" + kind);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind != "missing") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kind == "random" ? randomBytes(5000) : QByteArray("this is no archive\n"));
    }
    // A sentinel, so the comparison below proves that a value was actually returned.
    QString first = "<threw>";
    try {
        first = ziputil::unzipThrow(path, QDir(outDir()), nullptr, nullptr);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    QCOMPARE(first, QString());
    QVERIFY(QDir(outDir()).isEmpty());
}

void TestZipUtil::emptyFileHasNoEntries()
{
    const QString archivePath = tmp->filePath("empty");
    QFile f(archivePath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A zero-length file is treated as an archive with no entries.
    QCOMPARE(ziputil::unzipThrow(archivePath, QDir(outDir()), nullptr, nullptr), QString());
    QVERIFY(QDir(outDir()).isEmpty());
}

void TestZipUtil::existingFileOverwritten()
{
    QVERIFY(QDir(outDir()).mkpath("m"));
    QFile old(QDir(outDir()).filePath("m/a"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new one, so a match proves the file was truncated rather
    // than overwritten in place.
    old.write("an older and much longer content");
    old.close();
    const QString archivePath = tmp->filePath("a.zip");
    writeArchive(archivePath, "zip", {dirE("m/"), fileE("m/a", "new")});
    ziputil::unzipThrow(archivePath, QDir(outDir()), nullptr, nullptr);
    QCOMPARE(readAll(old.fileName()), QByteArray("new"));
}

void TestZipUtil::folderWhereFileMustGo()
{
    const QString target = QDir(outDir()).absoluteFilePath("m/a");
    QVERIFY(QDir().mkpath(target));
    QFile probe(target);
    // Confirms that a folder cannot be opened as a file here, so unzipThrow meets the same
    // failure.
    QVERIFY(!probe.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QString archivePath = tmp->filePath("a.tar.gz");
    writeArchive(archivePath, "tar.gz", {dirE("m/"), fileE("m/a", "A")});
    try {
        ziputil::unzipThrow(archivePath, QDir(outDir()), nullptr, nullptr);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        // The message is the target path followed by the system's text for the failure.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("create %1 error. Is a directory").arg(target));
    }
}

void TestZipUtil::sizeBoundRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("zip") << "zip";
    QTest::newRow("tar.gz") << "tar.gz";
}

// More than the bound is refused from the headers alone: nothing is written.
void TestZipUtil::sizeBoundRefused()
{
    QFETCH(QString, format);
    const QString archivePath = tmp->filePath("big." + format);
    // A MiB of zeros compresses to very little, so the archive file is small while its entries
    // unpack to more than the 256 KiB bound.
    writeArchive(archivePath, format, {dirE("m/"), fileE("m/a", "A"), fileE("m/zeros", QByteArray(1 << 20, '\0'))});
    try {
        ziputil::unzipThrow(archivePath, QDir(outDir()), nullptr, nullptr, nullptr, 256 * 1024);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("unpack %1 error. It unpacks to more than 256 kB.").arg(archivePath));
    }
    // Even the folder m and the file m/a, which come before the big entry, are absent, so the
    // bound is checked before anything is written.
    QVERIFY(QDir(outDir()).isEmpty());
    // With a bound of 2 << 20 = 2097152 bytes, the same archive unpacks fully.
    QCOMPARE(ziputil::unzipThrow(archivePath, QDir(outDir()), nullptr, nullptr, nullptr, 2 << 20),
             QDir(outDir()).absoluteFilePath("m"));
    QCOMPARE(QFileInfo(QDir(outDir()).filePath("m/zeros")).size(), qint64(1 << 20));
}

// A named pipe at the last file's place lets the test set the pace of the unpacking. The first
// entry unpacks to far more bytes than the whole compressed archive holds.
void TestZipUtil::progressStaysWithinArchive()
{
    const QString archivePath = tmp->filePath("slow.tar.gz");
    const int slowSize = 1 << 20;
    writeArchive(archivePath, "tar.gz",
                 {dirE("m/"), fileE("m/zeros", QByteArray(4 << 20, '\0')), fileE("m/slow", randomBytes(slowSize))});
    const qint64 archiveSize = QFileInfo(archivePath).size();
    // The zeros entry alone exceeds the archive size, so a position counted in unpacked bytes
    // would run past the total.
    QVERIFY(archiveSize < (4 << 20));
    const QString fifo = QDir(outDir()).filePath("m/slow");
    QVERIFY(QDir(outDir()).mkpath("m"));
    // m/slow exists as a pipe before unpacking starts, and unzipThrow writes that entry's data
    // into it.
    QVERIFY(mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);

    std::atomic<qint64> drained{0};
    // The reader takes 8192 bytes and then sleeps 22 ms, so the 1 MiB entry needs 128 reads; it
    // stops once the writer closes the pipe.
    std::thread reader([&] {
        QFile in(fifo);
        if (!in.open(QIODevice::ReadOnly))
            return;
        char buf[8192];
        for (;;) {
            const qint64 n = in.read(buf, sizeof buf);
            if (n <= 0)
                break;
            drained += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(22)); // about 3 s in all
        }
    });

    ProgressProbe probe;
    QString error;
    QString first;
    // unzipThrow runs on a worker thread while the probe stays on the test thread, so every report
    // crosses threads.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            first = ziputil::unzipThrow(archivePath, QDir(outDir()), &probe, "unzipProgressUpdate");
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }));
    worker->start();
    // QTRY_VERIFY_WITH_TIMEOUT processes events while it polls, which delivers the queued reports;
    // the processEvents call afterwards delivers any that are still pending.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
    reader.join();
    QCoreApplication::processEvents();

    QCOMPARE(error, QString());
    QCOMPARE(first, QDir(outDir()).absoluteFilePath("m"));
    // Every byte of the slow entry passed through the pipe.
    QCOMPARE(drained.load(), qint64(slowSize));
    QVERIFY2(probe.reports.size() >= 2, qPrintable(QString::number(probe.reports.size())));
    QVERIFY(probe.reports.size() <= 5); // about once a second, not once per block
    for (int i = 0; i < probe.reports.size(); ++i) {
        const auto& r = probe.reports[i];
        // Progress counts bytes read from the archive file, so total equals the archive size and
        // pos never goes past it.
        QCOMPARE(r.total, archiveSize);
        QVERIFY2(r.pos >= 0 && r.pos <= r.total, qPrintable(QString("%1 of %2").arg(r.pos).arg(r.total)));
        // Names are reported without their folder part.
        QVERIFY(r.name == "slow" || r.name == "zeros");
        if (i > 0)
            QVERIFY(r.pos >= probe.reports[i - 1].pos);
    }
    // Positions never go backwards, and the last report must be further on than the first.
    QVERIFY(probe.reports.last().pos > probe.reports.first().pos);
}

// The unpacking writes into a named pipe that the test reads; it cancels after the first
// bytes, then takes whatever still comes.
void TestZipUtil::cancelEndsBetweenBlocks()
{
    const QString archivePath = tmp->filePath("cancel.tar.gz");
    const int size = 4 << 20;
    writeArchive(archivePath, "tar.gz", {dirE("m/"), fileE("m/slow", randomBytes(size)), fileE("m/after", "x")});
    const QString fifo = QDir(outDir()).filePath("m/slow");
    QVERIFY(QDir(outDir()).mkpath("m"));
    QVERIFY(mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);

    // The reader raises the flag once 64 KiB has arrived but keeps reading, so the writer never
    // blocks on a full pipe.
    std::atomic<bool> canceled{false};
    std::atomic<qint64> drained{0};
    std::thread reader([&] {
        QFile in(fifo);
        if (!in.open(QIODevice::ReadOnly))
            return;
        char buf[8192];
        for (;;) {
            const qint64 n = in.read(buf, sizeof buf);
            if (n <= 0)
                break;
            drained += n;
            if (drained >= 65536)
                canceled = true;
        }
    });
    // A sentinel, so the empty string checked below proves that unzipThrow returned one.
    QString first = "<not returned>";
    QString error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            first = ziputil::unzipThrow(archivePath, QDir(outDir()), nullptr, nullptr, &canceled);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
    reader.join();
    QCOMPARE(error, QString());
    // A canceled run returns an empty string instead of throwing.
    QCOMPARE(first, QString());
    // What was already on its way when the flag was set: the pipe's buffer and a block or two.
    QVERIFY2(drained.load() < 65536 + 65536 + 4 * 8192, qPrintable(QString::number(drained.load())));
    // The entry that follows the canceled one is never started.
    QVERIFY(!QFileInfo::exists(QDir(outDir()).filePath("m/after")));
}

void TestZipUtil::zipWriterRoundTrip()
{
    const QDir src(tmp->filePath("src"));
    QVERIFY(src.mkpath("model/sub"));
    QFile a(src.filePath("model/a.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("alpha");
    a.close();
    QFile b(src.filePath("model/sub/b.bin"));
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write(randomBytes(20000));
    b.close();
    QFile c(src.filePath("single.txt"));
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write("gamma");
    c.close();

    const QString zipPath = tmp->filePath("written.zip");
    // A folder is stored with its subfolders under its own name, and a file under its base name,
    // so both land at the top of out.
    ziputil::zipFilesThrow({src.filePath("model"), src.filePath("single.txt")}, zipPath);
    const QString first = ziputil::unzipThrow(zipPath, QDir(outDir()), nullptr, nullptr);
    QCOMPARE(first, QDir(outDir()).absoluteFilePath("model"));
    QCOMPARE(readAll(QDir(outDir()).filePath("model/a.txt")), QByteArray("alpha"));
    // randomBytes returns the same bytes for the same length, so a fresh call serves as the
    // expected content.
    QCOMPARE(readAll(QDir(outDir()).filePath("model/sub/b.bin")), randomBytes(20000));
    QCOMPARE(readAll(QDir(outDir()).filePath("single.txt")), QByteArray("gamma"));

    try {
        // The output file's folder does not exist, so creating the zip fails with exactly this
        // message.
        ziputil::zipFilesThrow({src.filePath("model")}, tmp->filePath("no/such/dir/x.zip"));
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("create zip file %1 error.").arg(tmp->filePath("no/such/dir/x.zip")));
    }
}

// Runs with a core application and no GUI; the progress test still gets its queued calls through
// event processing.
QTEST_GUILESS_MAIN(TestZipUtil)
#include "tst_ziputil.moc"
