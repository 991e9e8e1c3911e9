/*
 * Tests the batch export model end to end. It checks how an export type is picked from a filter
 * text, and how the dated export folder and per-project folders are named and escaped. It also
 * checks that a failed row reports its reason without holding back the others, and covers audio
 * copying, cancelling, and setters that signal only on change. initTestCase builds shared projects
 * with makeProject. Most tests start an export into a folder from freshSave, wait for it with
 * waitDone, then read rows through row() and the files under the folder named by today().
 */
#include "ExportFixture.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace fixture;

class TestExportHandlingItemModel : public QObject
{
    Q_OBJECT
private:
    QString m_save;
    QString m_one;     // a project with a few segments and some audio
    QString m_other;   // a second project of the same name
    QString m_slashed; // named "a/b:c"
    QString m_big;     // enough segments to be cancelled part-way

    // ISO dates are written in ASCII digits whatever the user's locale.
    static QString today()
    {
        // ISODate gives year-month-day with dashes; removing them leaves eight digits, which is
        // the form folderDateInAsciiDigits matches.
        return QStringLiteral("Export-") + QDate::currentDate().toString(Qt::ISODate).remove(QLatin1Char('-'));
    }

    // A static counter makes every call return a new save<n> folder under the home directory, so
    // exports in different tests never meet.
    QString freshSave()
    {
        static int n = 0;
        const QString dir = QDir::home().absoluteFilePath(QStringLiteral("save%1").arg(++n));
        QDir().mkpath(dir);
        return dir;
    }

    // Returns the project's URL, or null when the project could not be created, which initTestCase
    // checks. Segment i has the text " segment number i" and starts at float(i), all by one
    // speaker.
    static QString makeProject(const QString& name, int segs)
    {
        ProjectMainController* cp = newProject(name);
        if (!cp)
            return QString();
        VoskProDb* db = cp->database().data();
        const qint64 spk = addSpeaker(db, 1);
        for (int i = 0; i < segs; ++i)
            addSeg(db, QStringLiteral(" segment number %1").arg(i), float(i), spk);
        const QString url = projectUrl(cp);
        ProjectsMgr::instance()->existProject();
        return url;
    }

    // Writes a 44-byte header for 16 kHz mono 16-bit PCM, followed by pcm. headerData is what the
    // header claims as data size and may differ from pcm's real length. The RIFF size at offset 4
    // becomes headerData + 36, e.g. 640 gives 676.
    static void writeWav(const QString& path, const QByteArray& pcm, quint32 headerData)
    {
        // The explicit length keeps the four zero bytes that reserve the RIFF size, which is
        // filled in below.
        QByteArray h("RIFF\0\0\0\0WAVEfmt ", 16);
        auto u32 = [](quint32 v) {
            QByteArray b(4, 0);
            qToLittleEndian(v, b.data());
            return b;
        };
        auto u16 = [](quint16 v) {
            QByteArray b(2, 0);
            qToLittleEndian(v, b.data());
            return b;
        };
        // The byte rate 32000 is 16000 samples × 2 bytes, and the block align is 2 bytes for one
        // 16-bit channel.
        h += u32(16) + u16(1) + u16(1) + u32(16000) + u32(32000) + u16(2) + u16(16) + "data" + u32(headerData);
        h.replace(4, 4, u32(headerData + 36));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(h + pcm);
    }

private slots:
    void initTestCase();
    void typeOf_data();
    void typeOf();
    void foldersAreNamedSafeAndUnique();
    void twoExportsTheSameDay();
    void folderDateInAsciiDigits();
    void manifestWithoutName();
    void failedRows_data();
    void failedRows();
    void saveRootInsideAProjectIsRefused();
    void emptyListFinishesAtOnce();
    void audioFollowsASuccessfulExport();
    void audioOfARecordingInProgress_data();
    void audioOfARecordingInProgress();
    void cancelRemovesTheWholeFolder();
    void optionSettersEmitOnChange();
};

void TestExportHandlingItemModel::initTestCase()
{
    // Two projects share the name "Same" to exercise folder counters. "a/b:c" needs escaping, and
    // 3000 segments keep an export busy long enough to cancel.
    m_one = makeProject(QStringLiteral("Same"), 3);
    m_other = makeProject(QStringLiteral("Same"), 2);
    m_slashed = makeProject(QStringLiteral("a/b:c"), 1);
    m_big = makeProject(QStringLiteral("big"), 3000);
    QVERIFY(!m_one.isEmpty() && !m_other.isEmpty() && !m_slashed.isEmpty() && !m_big.isEmpty());
    // Only m_one gets audio, with a header that matches its 640 bytes.
    writeWav(QUrl(m_one).toLocalFile() + "/data.wav", QByteArray(640, '\x01'), 640);
}

void TestExportHandlingItemModel::typeOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    using T = ExportHandlingItemModel::Type;
    QTest::newRow("text") << "Text Files(*.txt)" << int(T::Txt);
    QTest::newRow("pdf capitals") << "PDF Files(*.PDF)" << int(T::Pdf);
    QTest::newRow("html") << "HTML Files(*.html)" << int(T::Html);
    QTest::newRow("docx") << "Doc Files(*.docx)" << int(T::Docx);
    // When a text holds several extensions, txt is checked first and wins.
    QTest::newRow("txt wins by order") << "x.docx.html.txt" << int(T::Txt);
    QTest::newRow("no dot") << "txt" << int(T::Invalid);
    // .doc is not taken for .docx.
    QTest::newRow("old word") << "Word(*.doc)" << int(T::Invalid);
    QTest::newRow("empty") << "" << int(T::Invalid);
}

void TestExportHandlingItemModel::typeOf()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QCOMPARE(int(ExportHandlingItemModel::typeOf(text)), type);
}

void TestExportHandlingItemModel::foldersAreNamedSafeAndUnique()
{
    const QString save = freshSave();
    auto m = startExport({m_one, m_other, m_slashed}, save, {});
    QVERIFY(waitDone(m.get()));
    const QDir out(QDir(save).absoluteFilePath(today()));
    QCOMPARE(m->exportDirUrl(), QUrl::fromLocalFile(out.absolutePath()).toString());
    QCOMPARE(m->total(), 3);
    QCOMPARE(m->finished(), 3);
    for (int r = 0; r < 3; ++r)
        QCOMPARE(row(m.get(), r).value("status").toInt(), 1);
    QCOMPARE(row(m.get(), 0).value("name").toString(), QStringLiteral("Project: Same"));
    QCOMPARE(row(m.get(), 2).value("name").toString(), QStringLiteral("Project: a/b:c"));
    // Each transcript is named after its folder, counter and escapes included.
    QVERIFY(QFileInfo(out.filePath("Same/Same.txt")).isFile());
    // The second "Same" gets the suffix "(1)". Slash and colon are escaped as %2f and %3a so the
    // name is one path component.
    QVERIFY(QFileInfo(out.filePath("Same(1)/Same(1).txt")).isFile());
    QVERIFY(QFileInfo(out.filePath("a%2fb%3ac/a%2fb%3ac.txt")).isFile());
    // The counts show each folder holds its own project's segments: 3 and 2.
    QCOMPARE(readFile(out.filePath("Same/Same.txt")).count("segment number"), 3);
    QCOMPARE(readFile(out.filePath("Same(1)/Same(1).txt")).count("segment number"), 2);
}

void TestExportHandlingItemModel::twoExportsTheSameDay()
{
    const QString save = freshSave();
    auto a = startExport({m_one}, save, {});
    auto b = startExport({m_one}, save, {});
    QVERIFY(waitDone(a.get()) && waitDone(b.get()));
    QCOMPARE(QUrl(a->exportDirUrl()).toLocalFile(), QDir(save).absoluteFilePath(today()));
    // The second export of the day gets its dated folder suffixed with "(1)", while the project
    // folder inside it keeps its plain name.
    QCOMPARE(QUrl(b->exportDirUrl()).toLocalFile(), QDir(save).absoluteFilePath(today() + "(1)"));
    QVERIFY(QFileInfo(QDir(save).absoluteFilePath(today() + "(1)/Same/Same.txt")).isFile());
}

// The folder's name is a file name: ASCII digits, whatever digits the user's locale writes. Run
// again as a user of ar_EG has it (Arabic-Indic digits).
void TestExportHandlingItemModel::folderDateInAsciiDigits()
{
    // When set, the test first proves the process really runs in that locale and that the locale
    // has its own zero digit; unset, it runs in whatever locale is current.
    const QString asked = qEnvironmentVariable("SONAVERT_TEST_LOCALE");
    if (!asked.isEmpty()) {
        QCOMPARE(QLocale::system().name(), asked);
        QVERIFY2(QLocale::system().zeroDigit() != QLatin1Char('0'), "the locale writes its own digits");
    }

    const QString save = freshSave();
    auto m = startExport({m_one}, save, {});
    QVERIFY(waitDone(m.get()));
    const QString folder = QFileInfo(QUrl(m->exportDirUrl()).toLocalFile()).fileName();
    QVERIFY2(QRegularExpression(QStringLiteral("^Export-[0-9]{8}$")).match(folder).hasMatch(), qPrintable(folder));
    QCOMPARE(folder, today());
    QVERIFY(QFileInfo(QDir(save).absoluteFilePath(today() + "/Same/Same.txt")).isFile());
}

void TestExportHandlingItemModel::manifestWithoutName()
{
    const QString url = makeProject(QStringLiteral("named"), 1);
    const QString dir = QUrl(url).toLocalFile();
    const QString manifest = QDir(dir).absoluteFilePath("manifest");
    QVariantMap info = ProjectsMgr::projectInfoFromManifest(manifest);
    info.remove("name");
    QVERIFY(ProjectsMgr::saveProjectManifest(manifest, info));

    const QString save = freshSave();
    auto m = startExport({url}, save, {});
    QVERIFY(waitDone(m.get()));
    // With no name in the manifest, the row shows an empty name. The folder and file then take the
    // project directory's own name.
    QCOMPARE(row(m.get(), 0).value("name").toString(), QStringLiteral("Project: "));
    QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
    const QString folder = QFileInfo(dir).fileName();
    QVERIFY(QFileInfo(QDir(save).absoluteFilePath(today() + "/" + folder + "/" + folder + ".txt")).isFile());
}

// outFolder says whether the broken project's folder is made in the export. It is not made when
// the manifest cannot be read. An empty err means the database's own message is expected.
void TestExportHandlingItemModel::failedRows_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("err");
    QTest::addColumn<bool>("outFolder");
    QTest::newRow("no manifest") << "nomanifest"
                                 << "Text Files(*.txt)"
                                 << "Read manifest failed." << false;
    QTest::newRow("damaged manifest") << "badmanifest"
                                      << "Text Files(*.txt)"
                                      << "Read manifest failed." << false;
    QTest::newRow("invalid type") << ""
                                  << "Word(*.doc)"
                                  << "Invalid export type." << true;
    QTest::newRow("no database") << "nodata"
                                 << "Text Files(*.txt)"
                                 << "Read project data failed." << true;
    QTest::newRow("damaged database") << "baddata"
                                      << "HTML Files(*.html)"
                                      << "" << true;
}

void TestExportHandlingItemModel::failedRows()
{
    QFETCH(QString, setup);
    QFETCH(QString, type);
    QFETCH(QString, err);
    QFETCH(bool, outFolder);
    // Every data row builds its own "broken" project, so damage done in one row never reaches
    // another.
    const QString url = makeProject(QStringLiteral("broken"), 2);
    const QDir dir(QUrl(url).toLocalFile());
    if (setup == "nomanifest")
        QVERIFY(QFile::remove(dir.filePath("manifest")));
    if (setup == "badmanifest") {
        QFile f(dir.filePath("manifest"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{ not json");
    }
    if (setup == "nodata")
        QVERIFY(QFile::remove(dir.filePath("data")));
    if (setup == "baddata") {
        QFile f(dir.filePath("data"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }

    const QString save = freshSave();
    ExportOptions o;
    o.type = type;
    // Audio is asked for, so the check below proves a failed row gets no audio copy.
    o.audio = true;
    auto m = startExport({url, m_one}, save, o);
    QVERIFY(waitDone(m.get()));
    const QVariantMap bad = row(m.get(), 0);
    QCOMPARE(bad.value("status").toInt(), -1);
    if (err.isEmpty())
        QVERIFY(!bad.value("err").toString().isEmpty()); // the database's own message
    else
        QCOMPARE(bad.value("err").toString(), err);
    // When the manifest cannot be read, the row is labelled with the project URL.
    if (setup.contains("manifest"))
        QCOMPARE(bad.value("name").toString(), url);
    QCOMPARE(QFileInfo(QDir(save).absoluteFilePath(today() + "/broken")).isDir(), outFolder);
    QVERIFY(!QFileInfo(QDir(save).absoluteFilePath(today() + "/broken/audio.wav")).exists());
    // Export never writes into a project.
    QCOMPARE(QFileInfo(dir.filePath("data")).exists(), setup != "nodata");
    QCOMPARE(m->finished(), 2);
    // The other project is not held back by the broken one.
    QCOMPARE(row(m.get(), 1).value("status").toInt(), type.contains(".doc") ? -1 : 1);
    QCOMPARE(QFileInfo(QDir(save).absoluteFilePath(today() + "/Same/audio.wav")).exists(), !type.contains(".doc"));
}

void TestExportHandlingItemModel::saveRootInsideAProjectIsRefused()
{
    const QString url = makeProject(QStringLiteral("host"), 2);
    const QDir dir(QUrl(url).toLocalFile());
    const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ExportOptions o;
    o.type = QStringLiteral("HTML Files(*.html)");
    // The save root lies two levels inside the second project, which refuses both rows.
    auto m = startExport({m_one, url}, dir.filePath("images/deeper"), o);
    QVERIFY(waitDone(m.get()));
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(row(m.get(), r).value("status").toInt(), -1);
        QCOMPARE(row(m.get(), r).value("err").toString(),
                 QStringLiteral("The save folder lies inside an exported project."));
    }
    // No export folder is made, and the project's listing, hidden entries included, is unchanged.
    QCOMPARE(m->exportDirUrl(), QString());
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

void TestExportHandlingItemModel::emptyListFinishesAtOnce()
{
    const QString save = freshSave();
    ExportHandlingItemModel m;
    QSignalSpy rows(&m, &QAbstractItemModel::rowsInserted);
    m.setSaveRootUrl(QUrl::fromLocalFile(save).toString());
    m.setExportType("Text Files(*.txt)");
    // With no projects, init finishes at once without inserting rows, yet the dated folder is
    // still created.
    m.init();
    QVERIFY(m.totalFinished());
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(rows.count(), 0);
    QVERIFY(QFileInfo(QDir(save).absoluteFilePath(today())).isDir());
}

void TestExportHandlingItemModel::audioFollowsASuccessfulExport()
{
    const QString url = makeProject(QStringLiteral("sound"), 2);
    const QDir dir(QUrl(url).toLocalFile());
    QByteArray pcm;
    // 16000 two-byte samples, one second at 16 kHz; the high byte is masked to 0x7f.
    for (int i = 0; i < 16000; ++i)
        pcm.append(char(i & 0xff)).append(char((i >> 8) & 0x7f));
    writeWav(dir.filePath("data.wav"), pcm, quint32(pcm.size()));

    const QString save = freshSave();
    ExportOptions o;
    o.audio = true;
    auto m = startExport({url}, save, o);
    QVERIFY(waitDone(m.get()));
    QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
    const QString copy = QDir(save).absoluteFilePath(today() + "/sound/audio.wav");
    // With a header that matches its data, the copy is byte for byte the source.
    QCOMPARE(readFile(copy), readFile(dir.filePath("data.wav")));

    // A project never recorded has no audio to copy: said on its row, not passed over.
    auto none = startExport({m_other}, freshSave(), o);
    QVERIFY(waitDone(none.get()));
    QCOMPARE(row(none.get(), 0).value("status").toInt(), -1);
    QCOMPARE(row(none.get(), 0).value("err").toString(), QStringLiteral("The project has no audio file."));
}

void TestExportHandlingItemModel::audioOfARecordingInProgress_data()
{
    QTest::addColumn<int>("pcmBytes");
    QTest::addColumn<int>("copied");
    // The header claims 0 bytes of data. The copy takes the bytes actually present, rounded down
    // to whole two-byte samples, so 3201 gives 3200.
    QTest::newRow("whole samples") << 3200 << 3200;
    QTest::newRow("half a sample") << 3201 << 3200;
    QTest::newRow("header only") << 0 << 0;
}

void TestExportHandlingItemModel::audioOfARecordingInProgress()
{
    QFETCH(int, pcmBytes);
    QFETCH(int, copied);
    QTemporaryDir tmp;
    // While recording, the header still holds the sizes of the runs before this one.
    const QString src = tmp.filePath("data.wav");
    writeWav(src, QByteArray(pcmBytes, '\x11'), 0);
    const QString dst = tmp.filePath("audio.wav");
    QString err;
    QVERIFY2(ExportHandlingItemModel::copyProjectAudio(src, dst, &err), qPrintable(err));
    const QByteArray out = readFile(dst);
    // 44 header bytes plus the copied samples.
    QCOMPARE(out.size(), 44 + copied);
    // The copy's header is rewritten: the RIFF size at offset 4 is 36 + copied, and the data size
    // at offset 40 is copied.
    QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 4), quint32(36 + copied));
    QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 40), quint32(copied));
    QCOMPARE(out.mid(44), QByteArray(copied, '\x11'));
    // An existing copy is never overwritten.
    QVERIFY(!ExportHandlingItemModel::copyProjectAudio(src, dst, &err));
    QVERIFY(err.startsWith("Create file failed."));
}

void TestExportHandlingItemModel::cancelRemovesTheWholeFolder()
{
    const QString save = freshSave();
    // Something the user keeps next to the export must survive, even when the export links to it.
    const QString keep = QDir(save).absoluteFilePath("keep");
    QVERIFY(QDir().mkpath(keep));
    QFile(keep + "/file").open(QIODevice::WriteOnly);

    ExportOptions o;
    o.type = QStringLiteral("HTML Files(*.html)");
    o.time = o.speaker = true;
    // Three copies of the large project in HTML with time and speaker keep the export running when
    // cancel is called.
    auto m = startExport({m_big, m_big, m_big, m_one}, save, o);
    const QDir out(QUrl(m->exportDirUrl()).toLocalFile());
    QVERIFY(out.exists());
    QFile(out.filePath(".hidden")).open(QIODevice::WriteOnly);
    // A hidden file and a link to a folder outside are placed in the export. Removing the export
    // must delete the link itself without following it.
    QVERIFY(QFile::link(keep, out.filePath("link")));
    QSignalSpy canceled(m.get(), &BatchHandlingItemModel::canceled);
    m->cancel();
    // The canceled signal is emitted once, before cancel returns.
    QCOMPARE(canceled.count(), 1);
    QVERIFY(!out.exists());
    QVERIFY(QFileInfo(keep + "/file").isFile());
    // Queued ends still arrive; the rows end and nothing is written again.
    QVERIFY(waitDone(m.get()));
    QVERIFY(!out.exists());
}

void TestExportHandlingItemModel::optionSettersEmitOnChange()
{
    ExportHandlingItemModel m;
    QSignalSpy urls(&m, &ExportHandlingItemModel::projectUrlsChanged);
    QSignalSpy hl(&m, &ExportHandlingItemModel::withHLCMMTChanged);
    m.setProjectUrls({"file:///a", "file:///b"});
    m.setProjectUrls({"file:///a", "file:///b"});
    m.setProjectUrls({"file:///a", "file:///c"});
    m.setWithHLCMMT(true);
    m.setWithHLCMMT(true);
    // Three calls with two distinct changes give 2 signals; the repeated true gives none.
    QCOMPARE(urls.count(), 2);
    QCOMPARE(hl.count(), 1);
}

QTEST_MAIN(TestExportHandlingItemModel)
#include "tst_exporthandlingitemmodel.moc"
