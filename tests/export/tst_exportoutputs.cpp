// The files an export leaves: whole or absent. Long names, a project named like the highlights
// file, a full disk, a killed export, text with a zero character, hostile link addresses and
// pictures that must not be copied, in all four formats.
#include "PdfTools.h"
#include "TmpfsMount.h"
#include "WriterFixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

using namespace fixture;

namespace {

// Names of environment variables. When kChildType is set, main runs exportThenHang instead of the
// tests, so the test binary relaunches itself as the child for the killed-export test.
const char* const kChildType = "EXPORT_CHILD_TYPE";
const char* const kChildProject = "EXPORT_CHILD_PROJECT";
const char* const kChildOut = "EXPORT_CHILD_OUT";

// Takes the right to read any file away from this thread and the threads it starts meanwhile,
// so that a picture without read permission is unreadable for a writer run as root too.
class NoReadOverride
{
public:
    NoReadOverride()
    {
        // capget fills m_saved with the calling thread's current sets. If it fails, m_ok stays
        // false and the destructor restores nothing.
        if (syscall(SYS_capget, &m_head, m_saved) != 0)
            return;
        // Only the effective bits are cleared. The permitted set is left unchanged, which is what
        // allows the destructor to raise them again.
        __user_cap_data_struct less[2] = {m_saved[0], m_saved[1]};
        // Both capability numbers are below 32, so they live in the first of the two data words.
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = syscall(SYS_capset, &m_head, less) == 0;
    }
    ~NoReadOverride()
    {
        // Restores the saved sets only if the lowering call succeeded.
        if (m_ok)
            syscall(SYS_capset, &m_head, m_saved);
    }
    // Copying is deleted, so exactly one object restores the sets it saved.
    NoReadOverride(const NoReadOverride&) = delete;
    NoReadOverride& operator=(const NoReadOverride&) = delete;

private:
    // Version 3 of the interface uses two 32-bit data structs, hence the array of two. A pid of 0
    // means the calling thread.
    __user_cap_header_struct m_head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

// Every file under `dir`, hidden ones too, relative to it.
QStringList filesUnder(const QString& dir)
{
    QStringList out;
    // QDir::System also lists FIFOs, sockets and broken symlinks, so a leftover pipe or dangling
    // link shows up as well. The result is sorted so it can be compared with fixed lists.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

void writeWav(const QString& path, int dataBytes)
{
    QByteArray h("RIFF", 4);
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // Standard 44-byte PCM WAV header: RIFF size 36 plus data, a 16-byte fmt chunk, format 1, one
    // channel, 16000 Hz, 32000 bytes per second, block align 2 and 16 bits, then the data chunk.
    // For 1 << 20 data bytes the RIFF size is 1048612.
    h += u32(quint32(36 + dataBytes)) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(16000) + u32(32000) + u16(2) +
         u16(16) + "data" + u32(quint32(dataBytes));
    QFile f(path);
    // The payload is dataBytes copies of byte 1. If the file cannot be opened, nothing is written
    // and nothing is reported.
    if (f.open(QIODevice::WriteOnly))
        f.write(h + QByteArray(dataBytes, '\1'));
}

// The text a reader gets from an exported file.
QString readText(const QString& path)
{
    // PDF text comes from pdf::text. A docx is read as the raw XML of word/document.xml, so checks
    // search that markup. Any other format is read as UTF-8.
    if (path.endsWith(".pdf"))
        return pdf::text(path);
    if (path.endsWith(".docx")) {
        QProcess p;
        p.start("python3", {"-c",
                            "import sys,zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1])"
                            ".read('word/document.xml'))",
                            path});
        // If python3 is missing or runs past 30 s, the output is empty and the caller's contains
        // checks fail.
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    return QString::fromUtf8(readFile(path));
}

// The child's side of the killed export: the writer stops half-way and waits for its end.
int exportThenHang()
{
    ExportHandlingItemModel m;
    m.setExportType(qEnvironmentVariable(kChildType));
    m.setWithHLCMMT(true);
    QString err;
    // A null writer exits with 2, a code the parent never sees as the half-way signal.
    IExportHandling* w =
        ExportWriterFactory::make(ExportHandlingItemModel::typeOf(m.exportType()),
                                  QDir(qEnvironmentVariable(kChildOut)), qEnvironmentVariable(kChildProject), &m, &err);
    if (!w)
        return 2;
    // DirectConnection runs the lambda on the thread that emits progress. Once a value reaches 50,
    // the writer is frozen mid-file, after announcing it on flushed stdout so the parent's pipe
    // receives it at once.
    QObject::connect(
        w, &IExportHandling::progress, w,
        [](int v) {
            if (v < 50)
                return;
            std::fputs("half-way\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause(); // until the test kills this process
        },
        Qt::DirectConnection);
    // Queued so that quit happens from the event loop once the writer reports it is done.
    QObject::connect(w, &IExportHandling::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    w->start();
    // Exits with 3 or 4 when the writer finishes without pausing, which the parent sees as no
    // "half-way" line.
    return QCoreApplication::exec() == 0 ? 3 : 4; // reaching the end means it was never half-way
}

} // namespace

class TestExportOutputs : public QObject
{
    Q_OBJECT
private:
    // 100 copies of a three-byte character, above the 255-byte limit on file names, so the
    // exporter must shorten the names.
    KnownProject m_long;  // named with 300 bytes of CJK
    // The audio is larger than the 256 KB disk used in fullDiskKeepsNothing.
    KnownProject m_known; // with audio of 1 MB
    QString m_many;       // twenty segments and two highlights
    QString m_nul;        // texts with a zero character inside
    QString m_pictures;   // a picture folder with links, a pipe and an unreadable file
    QString m_cjkName;
    QString m_huge;                // 3000 segments of hardly compressible text
    QStringList m_highlightsNamed; // projects named like the highlights file, in two letter cases
    QString m_links;               // links whose addresses a PDF or a page would misread
    int m_run = 0;

    // Each call makes a new folder out<n>/<name> under home, so parametrised rows never share
    // output.
    QString fresh(const QString& name)
    {
        const QString dir = QDir::home().absoluteFilePath(QStringLiteral("out%1/%2").arg(++m_run).arg(name));
        QDir().mkpath(dir);
        return dir;
    }

    // One row per export format, reused by several data functions.
    static void formats()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("txt") << "Text Files(*.txt)";
        QTest::newRow("html") << "HTML Files(*.html)";
        QTest::newRow("docx") << "Doc Files(*.docx)";
        QTest::newRow("pdf") << "PDF Files(*.pdf)";
    }

    // The extension with its leading dot, appended to project names to build expected file names.
    static QString ext(const QString& type)
    {
        return "." + ExportHandlingItemModel::extension(ExportHandlingItemModel::typeOf(type));
    }

private slots:
    void initTestCase();
    void longNameExports_data() { formats(); }
    void longNameExports();
    void highlightsNamedProjectKeepsBoth_data();
    void highlightsNamedProjectKeepsBoth();
    void fullDiskKeepsNothing_data();
    void fullDiskKeepsNothing();
    void killedExportLeavesNoFinalName_data() { formats(); }
    void killedExportLeavesNoFinalName();
    void zeroCharacterSurvives_data() { formats(); }
    void zeroCharacterSurvives();
    void onlyPicturesInsideAreCopied_data();
    void onlyPicturesInsideAreCopied();
    void hostileLinkAddressesKeepThePdfWhole();
};

void TestExportOutputs::initTestCase()
{
    // Example: 0x957f encodes to three UTF-8 bytes, so 100 of them make 300 bytes.
    m_cjkName = QString(100, QChar(0x957f)); // 300 bytes of UTF-8
    m_long = makeKnownProject(m_cjkName);
    QVERIFY2(!m_long.url.isEmpty(), "a 300-byte name can be created");
    m_known = makeKnownProject("known");
    QVERIFY(!m_known.url.isEmpty());
    writeWav(QDir(m_known.dir).filePath("data.wav"), 1 << 20);

    ProjectMainController* cp = newProject("many");
    QVERIFY(cp);
    VoskProDb* db = cp->database().data();
    // Twenty segments one second apart, and only the first two also get a highlight item.
    for (int i = 0; i < 20; ++i) {
        const qint64 s = addSeg(db, QStringLiteral(" segment %1").arg(i), float(i), 1);
        if (i < 2)
            db->addCItem(s, QStringLiteral("segment %1").arg(i), 1);
    }
    m_many = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();

    cp = newProject("zero");
    QVERIFY(cp);
    db = cp->database().data();
    // The length of 13 keeps everything after the zero: 7 bytes before it, the zero, and 5 after.
    // Likewise 9 = 4 + 1 + 4 and 6 = 2 + 1 + 3.
    const qint64 s = addSeg(db, QString::fromUtf8(" before\0after", 13), 1, addSpeaker(db, 1, "Ann"));
    const qint64 c = db->addCItem(s, QString::fromUtf8("note\0tail", 9), 2).value("id").toLongLong();
    db->addReply(c, QString::fromUtf8("re\0ply", 6));
    // The store keeps what follows the zero.
    QCOMPARE(db->segs(-1).value(0).html, QString::fromUtf8(" before\0after", 13));
    QCOMPARE(db->citems().value(0).value("text").toString(), QString::fromUtf8("note\0tail", 9));
    m_nul = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();

    cp = newProject("pictures");
    QVERIFY(cp);
    QDir images(cp->projectDir().absoluteFilePath("images"));
    QVERIFY(images.mkpath("sub"));
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (const QString name : {"p.png", "sub/q.png", "bad.png"})
        QVERIFY(img.save(images.filePath(name)));
    // bad.png loses every permission bit, so only a process that bypasses file permissions can
    // open it.
    QVERIFY(QFile::setPermissions(images.filePath("bad.png"), QFileDevice::Permissions()));
    const QString outside = fresh("outside");
    QVERIFY(img.save(outside + "/secret.png"));
    // A symlinked file and a symlinked folder both lead outside the project. The FIFO would block
    // any reader that opened it.
    QVERIFY(QFile::link(outside + "/secret.png", images.filePath("link.png")));
    QVERIFY(QFile::link(outside, images.filePath("linkdir")));
    QCOMPARE(::mkfifo(QFile::encodeName(images.filePath("pipe.png")).constData(), 0600), 0);
    QString html;
    // One segment references every entry, so the writer meets each kind of entry.
    for (const QString name : {"p.png", "sub/q.png", "bad.png", "link.png", "linkdir/secret.png", "pipe.png"})
        html += QStringLiteral(" %1 <img src=\"images/%1\" width=\"20\" height=\"10\"/>").arg(name);
    addSeg(cp->database().data(), html, 1, 1);
    m_pictures = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();

    cp = newProject("Huge");
    QVERIFY(cp);
    db = cp->database().data();
    // The fixed seed gives the same text on every run. 3000 segments × 30 words × 7 characters is
    // about 630000 characters, well beyond the 256 KB disk.
    QRandomGenerator random(7);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        for (int w = 0; w < 30; ++w) {
            text += QLatin1Char(' ');
            for (int k = 0; k < 6; ++k)
                text += QChar('a' + random.bounded(26));
        }
        addSeg(db, text, float(i), 1);
    }
    m_huge = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();

    // Projects named exactly like the highlights file, in two letter cases, so the file names
    // collide on both case-sensitive and case-insensitive file systems.
    for (const QString name : {"Highlights_and_Comments", "highlights_AND_comments"}) {
        const KnownProject p = makeKnownProject(name);
        QVERIFY(!p.url.isEmpty());
        m_highlightsNamed << p.url;
    }

    cp = newProject("links");
    QVERIFY(cp);
    db = cp->database().data();
    // Sixty filler segments push the links past the first PDF page, which pages() >= 2 later
    // confirms.
    for (int i = 0; i < 60; ++i)
        addSeg(db, QStringLiteral(" filler %1 words to fill the pages").arg(i), float(i), 1);
    // The first address has unbalanced parentheses and a backslash. The second has a space and
    // &#10; entities that put line breaks and the word xref into the address.
    addSeg(db,
           " <a href=\"https://e.invalid/x)y(z\\w\">unbalanced</a> and"
           " <a href=\"https://e.invalid/a b&#10;xref&#10;0 \">broken</a> links",
           100, 1);
    addSeg(db, " after the links", 101, 1);
    m_links = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();
}

void TestExportOutputs::highlightsNamedProjectKeepsBoth_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("project");
    for (const char* format : {"Text Files(*.txt)", "HTML Files(*.html)", "Doc Files(*.docx)", "PDF Files(*.pdf)"}) {
        const QString ext = TestExportOutputs::ext(format);
        // Row value 0 picks the same-case project and 1 the other-case one.
        QTest::addRow("%s, same case", qPrintable(ext)) << QString(format) << 0;
        QTest::addRow("%s, other case", qPrintable(ext)) << QString(format) << 1;
    }
}

// The transcript is named after the project's folder; the highlights file then takes the
// folder's "(1)" rule instead of the same name (in any letter case), and both keep every word.
void TestExportOutputs::highlightsNamedProjectKeepsBoth()
{
    QFETCH(QString, type);
    QFETCH(int, project);
    ExportOptions o;
    o.type = type;
    o.hlcmmt = true;
    auto m = startExport({m_highlightsNamed.at(project)}, fresh("named"), o);
    QVERIFY(waitDone(m.get()));
    QCOMPARE(row(m.get(), 0).value("err").toString(), QString());
    QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
    const QString exportDir = QUrl(m->exportDirUrl()).toLocalFile();
    const QStringList folders = QDir(exportDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A single project folder whose name matches the highlights name ignoring case.
    QCOMPARE(folders.size(), 1);
    const QString folder = folders.first();
    QCOMPARE(folder.compare("Highlights_and_Comments", Qt::CaseInsensitive), 0);
    const QString dir = exportDir + "/" + folder + "/";
    // The pattern keeps only entries without a slash, that is, files directly in the folder.
    QStringList files = filesUnder(dir).filter(QRegularExpression("^[^/]+$"));
    QStringList expected = {folder + ext(type), "Highlights_and_Comments(1)" + ext(type)};
    files.sort();
    expected.sort();
    QCOMPARE(files, expected);

    const QString transcript = readText(dir + folder + ext(type));
    for (const char* words : {"hello world", "first line", "second line", "look", "here"})
        QVERIFY2(transcript.contains(words), qPrintable(words + (" in " + transcript)));
    // The reply text must appear only in the highlights file, so the two outputs were not merged
    // or swapped.
    QVERIFY(!transcript.contains("I agree"));
    const QString hl = readText(dir + "Highlights_and_Comments(1)" + ext(type));
    QVERIFY2(hl.contains("hello world") && hl.contains("I agree"), qPrintable(hl));
}

void TestExportOutputs::longNameExports()
{
    QFETCH(QString, type);
    ExportOptions o;
    o.type = type;
    o.hlcmmt = true;
    // Twice in one batch: the second folder and its transcript keep their counter.
    auto m = startExport({m_long.url, m_long.url}, fresh("long"), o);
    QVERIFY(waitDone(m.get()));
    // Shortened, not emptied: room is left for the counter, the extension and the temporary's
    // own part (ExportFile::kTempExtra bytes).
    const QString prefix = QString(75, QChar(0x957f));
    const QString exportDir = QUrl(m->exportDirUrl()).toLocalFile();
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(row(m.get(), r).value("err").toString(), QString());
        QCOMPARE(row(m.get(), r).value("status").toInt(), 1);
    }
    const QStringList folders = QDir(exportDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(folders.size(), 2);
    for (const QString& folder : folders) {
        QVERIFY(folder.startsWith(prefix));
        // Names are measured in UTF-8 bytes, the unit the file name limit uses.
        QVERIFY(folder.toUtf8().size() <= 255);
        const QStringList files = QDir(exportDir + "/" + folder).entryList(QDir::Files | QDir::Hidden);
        QStringList transcripts = files.filter(QRegularExpression("^" + prefix + ".*\\" + ext(type) + "$"));
        QCOMPARE(transcripts.size(), 1);
        const QString transcript = transcripts.first();
        QVERIFY(transcript.toUtf8().size() <= 255);
        // Only the second folder ends in "(1)", and its transcript must carry the same suffix.
        QCOMPARE(transcript.endsWith("(1)" + ext(type)), folder.endsWith("(1)"));
        QVERIFY(files.contains("Highlights_and_Comments" + ext(type)));
        QVERIFY2(readText(exportDir + "/" + folder + "/" + transcript).contains("hello world"), qPrintable(transcript));
    }
}

void TestExportOutputs::fullDiskKeepsNothing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("audio"); // room for the transcript, not for the audio
    QTest::addColumn<int>("room");   // bytes left free for a large project's files
    QTest::newRow("txt") << "Text Files(*.txt)" << false << 0;
    QTest::newRow("html") << "HTML Files(*.html)" << false << 0;
    QTest::newRow("docx") << "Doc Files(*.docx)" << false << 0;
    QTest::newRow("pdf") << "PDF Files(*.pdf)" << false << 0;
    QTest::newRow("txt, audio") << "Text Files(*.txt)" << true << 0;
    QTest::newRow("pdf, audio") << "PDF Files(*.pdf)" << true << 0;
    // Room for some of the file: the write that does not fit says why.
    QTest::newRow("txt, 64 KB left") << "Text Files(*.txt)" << false << 64 * 1024;
    QTest::newRow("html, 64 KB left") << "HTML Files(*.html)" << false << 64 * 1024;
    QTest::newRow("docx, 64 KB left") << "Doc Files(*.docx)" << false << 64 * 1024;
    QTest::newRow("pdf, 64 KB left") << "PDF Files(*.pdf)" << false << 64 * 1024;
    QTest::newRow("txt, 150 KB left") << "Text Files(*.txt)" << false << 150 * 1024;
    QTest::newRow("pdf, 150 KB left") << "PDF Files(*.pdf)" << false << 150 * 1024;
}

void TestExportOutputs::fullDiskKeepsNothing()
{
    QFETCH(QString, type);
    QFETCH(bool, audio);
    QFETCH(int, room);
    // A 256 KB tmpfs gives a disk that fills predictably. Without it the test skips rather than
    // fails.
    TmpfsMount disk(fresh("disk"), 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable("cannot mount a tmpfs: " + disk.error()));
    if (!audio) {
        // fill writes until the disk is full and returns the bytes written. Shrinking the filler
        // then frees exactly room bytes, for example 65536.
        const qint64 filled = disk.fill("filler");
        QVERIFY(filled > room);
        QVERIFY(QFile::resize(disk.path() + "/filler", filled - room));
    }
    ExportOptions o;
    o.type = type;
    o.hlcmmt = o.time = o.speaker = true;
    o.audio = audio;
    // With room left, the huge project (about 630 KB) cannot fit. Otherwise the known project
    // fails either on the full disk or, in audio rows, on its 1 MB audio.
    auto m = startExport({room > 0 ? QUrl::fromLocalFile(m_huge).toString() : m_known.url}, disk.path(), o);
    QVERIFY(waitDone(m.get()));
    const QVariantMap r = row(m.get(), 0);
    QCOMPARE(r.value("status").toInt(), -1);
    const QString err = r.value("err").toString();
    QVERIFY2(err.startsWith("Write ") && err.endsWith(" failed. No space left on device"), qPrintable(err));
    // The message names the output audio file, showing that the failure came from the audio copy.
    if (audio)
        QVERIFY2(err.contains("audio.wav"), qPrintable(err));
    // Nothing remains: no partial transcript, no temporary file, and no empty folder's files.
    QCOMPARE(filesUnder(QUrl(m->exportDirUrl()).toLocalFile()), QStringList());
}

void TestExportOutputs::killedExportLeavesNoFinalName()
{
    QFETCH(QString, type);
    const QString out = fresh("many");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildType, type);
    env.insert(kChildProject, m_many);
    env.insert(kChildOut, out);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same binary with the environment set, so main takes the child path.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    QByteArray said;
    // Reads until "half-way" arrives, the child stops running, or 60 s pass with no output.
    while (!said.contains("half-way") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
        said += child.readAllStandardOutput();
    QVERIFY2(said.contains("half-way"), said.constData());
    // SIGKILL cannot be caught, so no cleanup in the writer runs, and whatever is on disk is
    // exactly what it had written so far.
    QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
    QVERIFY(child.waitForFinished(30000));
    // CrashExit confirms the child was killed rather than finishing on its own.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QStringList files = filesUnder(out);
    // Temporary names may remain. Only the final names must be absent.
    for (const QString& name : {"many" + ext(type), "Highlights_and_Comments" + ext(type)})
        QVERIFY2(!files.contains(name), qPrintable(files.join(", ")));
}

void TestExportOutputs::zeroCharacterSurvives()
{
    QFETCH(QString, type);
    ExportOptions o;
    o.type = type;
    o.hlcmmt = o.speaker = true;
    auto m = startExport({QUrl::fromLocalFile(m_nul).toString()}, fresh("zero"), o);
    QVERIFY(waitDone(m.get()));
    QCOMPARE(row(m.get(), 0).value("err").toString(), QString());
    const QString dir = QUrl(m->exportDirUrl()).toLocalFile() + "/zero/";
    const QString page = readText(dir + "zero" + ext(type));
    // The zero is dropped and the text on both sides is joined.
    QVERIFY2(page.contains("beforeafter"), qPrintable(page.right(400)));
    QVERIFY(!page.contains(QChar(0)));
    const QString hl = readText(dir + "Highlights_and_Comments" + ext(type));
    QVERIFY2(hl.contains("notetail") && hl.contains("reply"), qPrintable(hl.right(400)));
    QVERIFY(!hl.contains(QChar(0)));
}

void TestExportOutputs::onlyPicturesInsideAreCopied_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("html") << "HTML Files(*.html)";
    QTest::newRow("pdf") << "PDF Files(*.pdf)";
}

void TestExportOutputs::onlyPicturesInsideAreCopied()
{
    QFETCH(QString, type);
    const QString bad = m_pictures + "/images/bad.png";
    // Lowers the capabilities for the whole export, writer threads included. If bad.png still
    // opens, permissions cannot be enforced here, so the test skips.
    NoReadOverride noOverride;
    if (QFile(bad).open(QIODevice::ReadOnly))
        QSKIP("this process reads files without permission");
    ExportOptions o;
    o.type = type;
    auto m = startExport({QUrl::fromLocalFile(m_pictures).toString()}, fresh("pictures"), o);
    QVERIFY(waitDone(m.get()));
    // The unreadable picture is left out, the rest is written.
    QCOMPARE(row(m.get(), 0).value("err").toString(), QString());
    QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
    const QString dir = QUrl(m->exportDirUrl()).toLocalFile() + "/pictures";
    // Only the two plain files inside images are copied. The unreadable file, both symlinks and
    // the pipe are left out.
    QCOMPARE(filesUnder(dir + "/images"), QStringList({"p.png", "sub/q.png"}));
    // The export still refers to the copied picture by its relative path.
    QVERIFY(readText(dir + "/pictures" + ext(type)).contains("sub/q.png"));
}

// Addresses with unbalanced parentheses, a backslash, blanks and line breaks, on a later page:
// the file stays whole for an independent reader, every word reads back, and the links keep
// their addresses, encoded.
void TestExportOutputs::hostileLinkAddressesKeepThePdfWhole()
{
    ExportOptions o;
    o.type = "PDF Files(*.pdf)";
    auto m = startExport({QUrl::fromLocalFile(m_links).toString()}, fresh("links"), o);
    QVERIFY(waitDone(m.get()));
    QCOMPARE(row(m.get(), 0).value("err").toString(), QString());
    const QString file = QUrl(m->exportDirUrl()).toLocalFile() + "/links/links.pdf";
    QVERIFY(pdf::pages(file) >= 2);
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    // qpdf --check validates the file's structure. Any warning fails the test, not just a nonzero
    // exit.
    qpdf.start("qpdf", {"--check", file});
    QVERIFY(qpdf.waitForFinished(60000));
    const QByteArray said = qpdf.readAll();
    QVERIFY2(qpdf.exitCode() == 0 && !said.contains("WARNING"), said.constData());
    const QString text = pdf::text(file);
    for (const char* words : {"filler 59 words", "unbalanced and broken links", "after the links"})
        QVERIFY2(text.simplified().contains(words), qPrintable(words + (" in " + text.right(300))));
    const QByteArray raw = readFile(file);
    // Standard percent-encoding: ")" becomes %29, "(" %28, "\" %5C, a space %20 and a line feed
    // %0A.
    QVERIFY2(raw.contains("https://e.invalid/x%29y%28z%5Cw"), raw.right(2000).constData());
    QVERIFY(raw.contains("https://e.invalid/a%20b%0Axref%0A0%20"));
}

int main(int argc, char** argv)
{
    // Constructed before the branch, because the child also needs an application for its event
    // loop.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildType))
        return exportThenHang();
    TestExportOutputs test;
    // Records the source directory so that QFINDTESTDATA-style lookups resolve.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exportoutputs.moc"
