/*
 * Tests the DOCX export by running fixture projects through ExportHandlingItemModel and comparing
 * each Word file's text with what the text export writes for the same options. initTestCase builds
 * three projects once: a full one, an empty one and a small one. Each test calls exportProject to
 * configure a model, start it and wait for the batch to finish, then outFolder to find the single
 * project folder inside the export. documentText reads the paragraphs straight out of the zipped
 * document XML. Other tests cover progress steps, a save onto a directory, and, when soffice is
 * installed, conversion to plain text and PDF.
 */
#include "ProjectFixture.h"

#include "export/ExportDocx.h"
#include "export/ExportHandlingItemModel.h"
#include "libdocxwriter/DocxDocument.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pugixml.hpp>
#include <unzip.h>

namespace {

// Returns the uncompressed bytes of one entry, looked up case-sensitively. Returns an empty array
// when the package cannot be opened, the entry is missing, or the read delivers fewer bytes than
// the header promised.
QByteArray zipEntry(const QString& path, const char* name)
{
    QByteArray data;
    unzFile zip = unzOpen64(path.toUtf8().constData());
    if (!zip)
        return data;
    if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        // The buffer is sized from the entry header's uncompressed size, so one read must fill it
        // exactly.
        data.resize(static_cast<int>(info.uncompressed_size));
        if (unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size())) != data.size())
            data.clear();
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return data;
}

// The document's text as the text export writes it: a line per paragraph, breaks as line feeds.
// Null when the package holds no readable document.
QString documentText(const QString& path, int* paragraphs = nullptr)
{
    const QByteArray xml = zipEntry(path, "word/document.xml");
    pugi::xml_document doc;
    if (xml.isEmpty() || !doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size())))
        return QString();
    // Starts empty rather than null, so a body without paragraphs gives an empty string and a
    // paragraph count of 0; null is kept for an unreadable package.
    QString text(QLatin1String(""));
    int count = 0;
    // Only runs directly under a w:p count. A run holding w:cr adds a line feed, any other run
    // adds its w:t text, and each paragraph then adds one more line feed. For example, runs "a",
    // break, "b" give "a\nb\n".
    for (pugi::xml_node p : doc.child("w:document").child("w:body").children("w:p")) {
        for (pugi::xml_node r : p.children("w:r"))
            text += r.child("w:cr") ? QStringLiteral("\n") : QString::fromUtf8(r.child("w:t").text().get());
        text += QLatin1Char('\n');
        ++count;
    }
    if (paragraphs)
        *paragraphs = count;
    return text;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Empty when soffice is not on the search path; readsInWordProcessor skips in that case.
QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Converts with the word processor into outDir; false when it did not write the file.
bool convert(const QString& docx, const QString& to, const QString& outDir, const QString& profile)
{
    QProcess lo;
    // Uses a separate profile folder, given as a file URL, so the conversion does not touch the
    // user's own settings. The output takes the input's base name with the new extension, inside
    // outDir.
    lo.start(soffice(), {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless",
                         "--convert-to", to, "--outdir", outDir, docx});
    // Waits up to 180000 ms. A timeout or a nonzero exit code both count as failure.
    return lo.waitForFinished(180000) && lo.exitCode() == 0;
}

} // namespace

class TestExportDocx : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesTextExport_data();
    void matchesTextExport();
    void emptyProject();
    void progressSteps();
    void failedSaveReportsPath();
    void readsInWordProcessor();

private:
    // Exports the project with the given options; the model is finished when it returns.
    std::unique_ptr<ExportHandlingItemModel> exportProject(const QString& project, const QString& type, bool time,
                                                           bool speaker, bool items, QList<int>* progress = nullptr);
    QString outFolder(const ExportHandlingItemModel& model) const;

    // Holds every export root, the converter's output and its profile; all of it is deleted with
    // the test object.
    QTemporaryDir m_tmp;
    QString m_full; // speakers, a two-line segment, markup characters, a picture, a highlight, a comment with replies
    // A project with no segments, speakers or highlights.
    QString m_empty;
    QString m_small; // three segments, one highlight
};

// Each project is entered, filled, then left with existProject before the next one is entered.
void TestExportDocx::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    ProjectMainController* cp = fixture::enterNewProject("Full");
    QVERIFY(cp);
    m_full = cp->projectDir().absolutePath();
    QSharedPointer<VoskProDb> db = cp->database();
    // Different speaker vectors give two distinct speakers; the check after guards against both
    // mapping to one id.
    const VoskSpeakerInfo anna = db->findOrNewSpeaker(VoskSpk{1, 0, 0}, 1000, 0);
    const VoskSpeakerInfo ben = db->findOrNewSpeaker(VoskSpk{0, 1, 0}, 1000, 0);
    QVERIFY(anna.id && ben.id && anna.id != ben.id);
    // The name carries markup characters, so both exports must agree on how such characters are
    // written.
    QVERIFY(db->updateSpeakerName(anna.id, "Anna <A&B>"));
    const VoskProSeg s1 = fixture::storeSeg(cp, " hello world", 0.5f, anna.id);
    fixture::storeSeg(cp, " first line<br/> second line", 3723.456f, ben.id, 0, 1);
    fixture::storeSeg(cp, " a &lt; b &amp;&amp; c &gt; &quot;d&quot;", 12.25f, anna.id);
    fixture::storeSeg(cp,
                      " see <a href=\"images/0123456789abcdef0123456789abcdef.jpg\"><img src=\"images/"
                      "0123456789abcdef0123456789abcdef.jpg\" width=\"40\" height=\"40\"/></a> here",
                      20.f, ben.id);
    // A highlight on the first segment with two replies, one of them holding markup characters.
    // This gives the highlights file a "[Replies]" section to compare.
    const CItemMap hl = db->addCItem(s1.id, "hello", 1);
    QVERIFY(!hl.isEmpty());
    QVERIFY(db->addReply(hl.value("id").toLongLong(), "first reply"));
    QVERIFY(db->addReply(hl.value("id").toLongLong(), "second <reply> & \"more\""));
    QVERIFY(!db->addCItem(s1.id, "world", 2).isEmpty());
    ProjectsMgr::instance()->existProject();

    cp = fixture::enterNewProject("Empty");
    QVERIFY(cp);
    m_empty = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();

    cp = fixture::enterNewProject("Small");
    QVERIFY(cp);
    m_small = cp->projectDir().absolutePath();
    const VoskSpeakerInfo spk = cp->database()->findOrNewSpeaker(VoskSpk{1, 0, 0}, 1000, 0);
    const VoskProSeg first = fixture::storeSeg(cp, " one", 1, spk.id);
    fixture::storeSeg(cp, " two", 2, spk.id);
    fixture::storeSeg(cp, " three", 3, spk.id);
    QVERIFY(!cp->database()->addCItem(first.id, "one", 1).isEmpty());
    ProjectsMgr::instance()->existProject();
}

std::unique_ptr<ExportHandlingItemModel> TestExportDocx::exportProject(const QString& project, const QString& type,
                                                                       bool time, bool speaker, bool items,
                                                                       QList<int>* progress)
{
    // The counter gives every call its own out<n> root, so two exports of the same project never
    // share a folder.
    static int n = 0;
    const QString root = m_tmp.filePath(QString("out%1").arg(++n));
    QDir().mkpath(root);
    auto model = std::make_unique<ExportHandlingItemModel>();
    model->setProjectUrls({QUrl::fromLocalFile(project).toString()});
    model->setSaveRootUrl(QUrl::fromLocalFile(root).toString());
    model->setExportType(type);
    model->setWithTime(time);
    model->setWithSpeaker(speaker);
    model->setWithHLCMMT(items);
    if (progress) {
        // Records row 0's progress only when it differs from the last recorded value. An empty
        // list compares against 0, so an initial 0 is never recorded, and repeated dataChanged for
        // the same percentage adds nothing.
        connect(model.get(), &QAbstractItemModel::dataChanged, model.get(), [m = model.get(), progress]() {
            if (m->rowCount() && m->itemProgress(0) != (progress->isEmpty() ? 0 : progress->last()))
                progress->append(m->itemProgress(0));
        });
    }
    model->init();
    // An export that finishes inside init needs no wait. Otherwise the wait is at most 60 s; a
    // timeout is not a failure here, so callers check itemStatus themselves.
    if (!model->totalFinished()) {
        QSignalSpy done(model.get(), &BatchHandlingItemModel::totalFinishedChanged);
        done.wait(60000);
    }
    return model;
}

// Null when the export folder holds zero or several subfolders, which makes the caller's following
// checks fail.
QString TestExportDocx::outFolder(const ExportHandlingItemModel& model) const
{
    const QDir exportDir = model.exportDir();
    const QStringList folders = exportDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return folders.size() == 1 ? exportDir.absoluteFilePath(folders.first()) : QString();
}

void TestExportDocx::matchesTextExport_data()
{
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<bool>("items");
    QTest::newRow("text only") << false << false << false;
    QTest::newRow("time") << true << false << false;
    QTest::newRow("speaker") << false << true << false;
    QTest::newRow("everything") << true << true << true;
}

// Paragraph for line, the DOCX export says what the text export says.
void TestExportDocx::matchesTextExport()
{
    QFETCH(bool, time);
    QFETCH(bool, speaker);
    QFETCH(bool, items);
    // Same project and options for both exports, so only the format differs.
    const auto txt = exportProject(m_full, "Text Files(*.txt)", time, speaker, items);
    const auto docx = exportProject(m_full, "Word Files(*.docx)", time, speaker, items);
    // Status 1 is what every successful row reports in these tests.
    QCOMPARE(docx->itemStatus(0), 1);
    QCOMPARE(txt->itemStatus(0), 1);
    const QString txtDir = outFolder(*txt);
    const QString docxDir = outFolder(*docx);
    QCOMPARE(QFileInfo(docxDir).fileName(), QString("Full"));

    const QString transcript = readText(txtDir + "/Full.txt");
    QVERIFY(transcript.contains("second line"));
    // No object-replacement character may leak from the picture into the text.
    QVERIFY(!transcript.contains(QChar(0xFFFC)));
    QCOMPARE(documentText(docxDir + "/Full.docx"), transcript);
    // The highlights document exists exactly when highlights and comments were asked for.
    QCOMPARE(QFileInfo::exists(docxDir + "/Highlights_and_Comments.docx"), items);
    if (items) {
        const QString hl = readText(txtDir + "/Highlights_and_Comments.txt");
        QVERIFY(hl.contains("[Replies]"));
        QCOMPARE(documentText(docxDir + "/Highlights_and_Comments.docx"), hl);
    }
}

void TestExportDocx::emptyProject()
{
    QList<int> progress;
    const auto model = exportProject(m_empty, "Word Files(*.docx)", true, true, true, &progress);
    QCOMPARE(model->itemStatus(0), 1);
    // The empty project never moves row 0's progress off 0.
    QVERIFY(progress.isEmpty());
    const QString dir = outFolder(*model);
    for (const QString& name : {QString("Empty.docx"), QString("Highlights_and_Comments.docx")}) {
        int paragraphs = -1;
        QCOMPARE(documentText(dir + "/" + name, &paragraphs), QString(""));
        QCOMPARE(paragraphs, 0);
        // An empty body still holds its section properties directly, with no paragraph before
        // them.
        QVERIFY(zipEntry(dir + "/" + name, "word/document.xml").contains("<w:body><w:sectPr>"));
    }
}

void TestExportDocx::progressSteps()
{
    QList<int> progress;
    const auto model = exportProject(m_small, "Word Files(*.docx)", false, false, true, &progress);
    QCOMPARE(model->itemStatus(0), 1);
    // Each recorded value differs from the one before, so these are four distinct steps in rising
    // order.
    QCOMPARE(progress, QList<int>({25, 50, 75, 100}));
}

// A folder where the transcript should go: that path is reported and no highlights file is made.
void TestExportDocx::failedSaveReportsPath()
{
    // Small.docx is created as a directory with content, so saving the transcript under that name
    // cannot succeed.
    const QDir out(m_tmp.filePath("blocked/Small"));
    QVERIFY(QDir().mkpath(out.absoluteFilePath("Small.docx/inner")));
    ExportHandlingItemModel model;
    model.setWithHLCMMT(true);
    // The model is the writer's parent. The writer is run as a thread with start and wait, and
    // QTRY_COMPARE processes events until the finished signal has been delivered.
    auto* writer = new ExportDocx(out, m_small, &model);
    QSignalSpy finished(writer, &IExportHandling::finished);
    writer->start();
    writer->wait();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(writer->hasErr);
    // The message names the path and ends with the system's reason.
    QCOMPARE(writer->err, QString("Write %1 failed. Is a directory").arg(out.absoluteFilePath("Small.docx")));
    // The blocking directory and its content are left as they were.
    QVERIFY(QFileInfo(out.absoluteFilePath("Small.docx/inner")).isDir());
    // No files at all, hidden temporaries included, are left beside it, so no highlights file was
    // written either.
    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The word processor reads the export as the text export reads; its PDF is rendered to look at.
void TestExportDocx::readsInWordProcessor()
{
    if (soffice().isEmpty())
        QSKIP("no word processor installed");
    const auto txt = exportProject(m_full, "Text Files(*.txt)", true, true, true);
    const auto docx = exportProject(m_full, "Word Files(*.docx)", true, true, true);
    const QString docxDir = outFolder(*docx);
    const QString out = m_tmp.filePath("lo");
    const QString profile = m_tmp.filePath("lo-profile");
    for (const QString& name : {QString("Full"), QString("Highlights_and_Comments")}) {
        // Converts to UTF-8 text. A leading byte-order mark is dropped and CRLF is turned into LF
        // before comparing with the text export.
        QVERIFY(convert(docxDir + "/" + name + ".docx", "txt:Text (encoded):UTF8", out, profile));
        QString text = readText(out + "/" + name + ".txt");
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        text.replace("\r\n", "\n");
        QCOMPARE(text, readText(outFolder(*txt) + "/" + name + ".txt"));
    }

    // Screenshots go under the build folder. pdftoppm renders only the first page at 60 dpi, when
    // it is installed, and its results are not checked.
    const QString shots = QStringLiteral(SONAVERT_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    QVERIFY(convert(docxDir + "/Full.docx", "pdf", out, profile));
    QVERIFY(convert(docxDir + "/Highlights_and_Comments.docx", "pdf", out, profile));
    if (!QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
        QProcess::execute("pdftoppm",
                          {"-png", "-r", "60", "-f", "1", "-l", "1", out + "/Full.pdf", shots + "/docx-transcript"});
        QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", out + "/Highlights_and_Comments.pdf",
                                       shots + "/docx-highlights"});
    }
}

QTEST_MAIN(TestExportDocx)
#include "tst_exportdocx.moc"
