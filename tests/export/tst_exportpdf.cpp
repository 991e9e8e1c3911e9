/*
 * Exercises the PDF export end to end: each test builds or reuses a project, runs it through an
 * export batch or a lone ExportPdf writer, and reads the files back with the command-line PDF
 * tools wrapped in pdf::. initTestCase creates three shared projects (known content, empty and
 * big) that later tests only read, and m_run gives each export in the run its own folder or
 * project name. Tests that drive ExportPdf directly first let an empty batch model finish, so the
 * writer runs outside any batch and can still be cancelled through that model. The cancellation
 * and failure tests require exactly one finished signal, no PrintExec child left under the writer,
 * and no partial file in the output folder.
 */
#include "PdfTools.h"
#include "WriterFixture.h"

#include "export/ExportPdf.h"
#include "export/PrintExec.h"
#include "projects/RichText.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtTest>

using namespace fixture;

class TestExportPdf : public QObject
{
    Q_OBJECT
private:
    // Shared known-content project; its reply times are read from replyTimes instead of being
    // written into the expected text.
    KnownProject m_known;
    QString m_empty;
    QString m_big; // many segments, and comments with many replies
    // Counter for output folder and project names, incremented before use, so the first value is 1
    // and no two exports in one run share a location.
    int m_run = 0;

    // Starts a batch for one project with the three switches and returns its model; out receives
    // the per-project subfolder of the batch's export directory, which is where the tests look for
    // the files.
    std::unique_ptr<ExportHandlingItemModel> exportPdf(const QString& url, bool time, bool speaker, bool hlcmmt,
                                                       QDir* out)
    {
        ExportOptions o;
        o.type = QStringLiteral("PDF Files(*.PDF)");
        o.time = time;
        o.speaker = speaker;
        o.hlcmmt = hlcmmt;
        // The export directory sits under the home folder as pdf1, pdf2 and so on, taken from
        // m_run.
        auto m = startExport({url}, QDir::home().absoluteFilePath(QStringLiteral("pdf%1").arg(++m_run)), o);
        const QString name = QFileInfo(QUrl(url).toLocalFile()).fileName();
        *out = QDir(QUrl(m->exportDirUrl()).toLocalFile() + QLatin1Char('/') + name);
        return m;
    }

    // A writer outside a batch, under a model whose batch is empty (and so finished at once).
    static std::unique_ptr<ExportHandlingItemModel> idleModel(bool hlcmmt)
    {
        ExportOptions o;
        o.type = QStringLiteral("PDF Files(*.pdf)");
        o.hlcmmt = hlcmmt;
        // The model has no projects, so callers' waitDone returns at once; afterwards the model
        // only supplies options and the cancel switch to a writer built by hand.
        return startExport({}, QDir::home().absoluteFilePath(QStringLiteral("idle")), o);
    }

    static QString shotsDir()
    {
        // Page renderings go into the build tree so they can be inspected after a run; mkpath also
        // succeeds when the folder already exists.
        const QString d = QStringLiteral(SONAVERT_BINARY_DIR "/pdf-pages");
        QDir().mkpath(d);
        return d;
    }

private slots:
    void initTestCase()
    {
        m_known = makeKnownProject(QStringLiteral("known"));
        QVERIFY(!m_known.url.isEmpty());

        ProjectMainController* cp = newProject(QStringLiteral("empty"));
        QVERIFY(cp);
        m_empty = projectUrl(cp);
        // Each project is set up completely and then passed to existProject before the next
        // newProject call.
        ProjectsMgr::instance()->existProject();

        cp = newProject(QStringLiteral("big"));
        QVERIFY(cp);
        VoskProDb* db = cp->database().data();
        const qint64 spk = addSpeaker(db, 3, QStringLiteral("Bea"));
        qint64 first = 0;
        // 300 segments, two seconds apart and long enough to wrap, give the big project many
        // pages; the ids returned by addSeg are used to find the first segment.
        for (int i = 0; i < 300; ++i) {
            const qint64 id =
                addSeg(db, QStringLiteral(" segment %1 with a few more words to wrap").arg(i), i * 2.0f, spk);
            // Keeps only the first non-zero id; the comments below address first + c, which relies
            // on the next ids following it.
            first = first ? first : id;
        }
        for (int c = 0; c < 4; ++c) {
            // Four comments with 40 replies each fill the highlights document; the progress test
            // later looks for the last reply, 3.39.
            const qint64 cid = db->addCItem(first + c, QStringLiteral("comment %1").arg(c), 2).value("id").toLongLong();
            for (int r = 0; r < 40; ++r)
                QVERIFY(db->addReply(cid, QStringLiteral("reply %1.%2").arg(c).arg(r)));
        }
        m_big = projectUrl(cp);
        ProjectsMgr::instance()->existProject();
    }

    void emptyProjectIsOneNumberedPage_data()
    {
        QTest::addColumn<bool>("hlcmmt");
        QTest::newRow("transcript") << false;
        QTest::newRow("with highlights") << true;
    }
    // An empty transcript still gives a valid one-page file whose only text is the page number 1,
    // and the same holds for the highlights file when hlcmmt is set; with hlcmmt off that file
    // must not exist at all.
    void emptyProjectIsOneNumberedPage()
    {
        QFETCH(bool, hlcmmt);
        QDir out;
        auto m = exportPdf(m_empty, true, true, hlcmmt, &out);
        QVERIFY(waitDone(m.get()));
        QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
        QCOMPARE(row(m.get(), 0).value("progress").toInt(), 100);
        QStringList files{out.filePath("empty.pdf")};
        if (hlcmmt)
            files << out.filePath("Highlights_and_Comments.pdf");
        QCOMPARE(QFile::exists(out.filePath("Highlights_and_Comments.pdf")), hlcmmt);
        for (const QString& f : files) {
            const QString check = pdf::check(f);
            QVERIFY2(check.isEmpty(), qPrintable(check));
            QCOMPARE(pdf::pages(f), 1);
            QCOMPARE(pdf::text(f).trimmed(), QString("1"));
            // pdfinfo prints the page size name in parentheses, and the test requires A4 there.
            QVERIFY(pdf::run("pdfinfo", {f}).contains("(A4)"));
        }
    }

    // A full export of the known project, checking text, timestamps, the embedded picture, the
    // layout and the exact order of the highlights file.
    void knownProjectReadsBack()
    {
        QDir out;
        auto m = exportPdf(m_known.url, true, true, true, &out);
        QVERIFY(waitDone(m.get()));
        QCOMPARE(row(m.get(), 0).value("err").toString(), QString());
        QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
        const QString page = out.filePath("known.pdf");
        for (const QString& f : {page, out.filePath("Highlights_and_Comments.pdf")}) {
            const QString check = pdf::check(f);
            QVERIFY2(check.isEmpty(), qPrintable(check));
        }
        const QString text = pdf::text(page);
        // The speaker name with markup characters must read back literally, not escaped, and the
        // timestamps use the HH:MM:SS,mmm form.
        for (const char* s : {"Ann <&\">", "hello world", "00:00:00,500", "01:02:03,500", "first line", "second line",
                              "look", "here", "Speaker "})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
        // The project's picture is copied into an images folder next to the PDF.
        QVERIFY(QFile::exists(out.filePath("images/p.png")));
        // In the pdfimages -list output, the row for page 1 must show an image 20 pixels wide and
        // 10 high.
        QVERIFY(pdf::run("pdfimages", {"-list", page})
                    .contains(QRegularExpression("\\n\\s*1\\s+\\d+\\s+image\\s+20\\s+10\\b")));
        // The microphone's segment stands on the left like all others.
        for (const pdf::Word& w : pdf::boxes(page))
            if (w.text == "first")
                QVERIFY2(w.xMin < 595.3 / 2, qPrintable(QString::number(w.xMin)));

        const QString hl = out.filePath("Highlights_and_Comments.pdf");
        // Form feeds between pages are removed and empty lines skipped, so lines holds only text
        // lines in reading order.
        const QStringList lines = pdf::text(hl).remove(QLatin1Char('\f')).split('\n', Qt::SkipEmptyParts);
        // The exact sequence, with the reply times taken from m_known and the page number 1 last;
        // any extra, missing or reordered line fails the comparison.
        const QStringList expected{"second <line> & \"more\"",
                                   m_known.replyTimes.value(0),
                                   "I agree",
                                   m_known.replyTimes.value(1),
                                   "me <too> & \"you\"",
                                   "hello world",
                                   "1"};
        QCOMPARE(lines, expected);
        // pdffonts must list a bold font, so some text in the highlights file is set in bold.
        QVERIFY(pdf::run("pdffonts", {hl}).contains("Bold"));

        bool ok = false;
        // Renders only page 1 of each file at 100 dpi into shotsDir; ok reports whether pdftoppm
        // succeeded.
        pdf::run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", page, shotsDir() + "/export-transcript"}, &ok);
        QVERIFY(ok);
        pdf::run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", hl, shotsDir() + "/export-highlights"}, &ok);
        QVERIFY(ok);
    }

    // Every bubble drawn as an outline: the transcript holds only the project's own picture, and
    // CJK text reads back as the ideographs written, in a file whose table points at its objects.
    void transcriptIsSmallAndSearchable()
    {
        ProjectMainController* cp = newProject(QStringLiteral("cjk"));
        QVERIFY(cp);
        VoskProDb* db = cp->database().data();
        const qint64 spk = addSpeaker(db, 5, QStringLiteral("Lin"));
        // 200 CJK segments, 1.5 s apart, each stored with a leading space.
        for (int i = 0; i < 200; ++i)
            addSeg(db, QString::fromUtf8(" 第%1段 他说很长 一 大 子 小 文 田 长").arg(i), i * 1.5f, spk);
        const QString url = projectUrl(cp);
        ProjectsMgr::instance()->existProject();

        QDir out;
        auto m = exportPdf(url, true, true, false, &out);
        QVERIFY(waitDone(m.get()));
        QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
        const QString page = out.filePath("cjk.pdf");
        const QString check = pdf::check(page);
        QVERIFY2(check.isEmpty(), qPrintable(check));
        QVERIFY(pdf::xrefPointsAtObjects(page));
        // Not one image object may appear, because the bubbles must be drawn as vector outlines
        // and this project has no picture of its own.
        QVERIFY(pdf::imageObjects(page).isEmpty());
        const QString raw = pdf::rawText(page);
        // The expected text leaves out the leading space each segment was stored with.
        for (int i = 0; i < 200; ++i)
            QVERIFY2(raw.contains(QString::fromUtf8("第%1段 他说很长 一 大 子 小 文 田 长").arg(i)),
                     qPrintable(QString::number(i)));
    }

    // A link whose address looks like the file's own structure, in a bubble on a later page.
    void linkAddressesKeepTheFileWhole_data()
    {
        QTest::addColumn<QString>("href"); // as stored in the markup
        // Each href uses character references for newlines and angle brackets, so once parsed it
        // carries text shaped like PDF file structure.
        QTest::newRow("table start") << "http://a/&#10;xref&#10;0 b";
        QTest::newRow("character map header")
            << "x&#10;&lt;&lt; /Length 5 &gt;&gt;&#10;stream&#10;/CIDInit /ProcSet findresource begin&#10;y";
        QTest::newRow("page content header")
            << "x&#10;&lt;&lt;&#10;/Length 3 0 R&#10;/Filter /FlateDecode&#10;&gt;&gt;&#10;stream&#10;y";
    }
    // Only segment 30 gets the link; the test confirms that it lands on a later page by requiring
    // a second page and finding no linked on page 1.
    void linkAddressesKeepTheFileWhole()
    {
        QFETCH(QString, href);
        const QString name = QStringLiteral("link%1").arg(++m_run);
        ProjectMainController* cp = newProject(name);
        QVERIFY(cp);
        VoskProDb* db = cp->database().data();
        const qint64 spk = addSpeaker(db, 2, QStringLiteral("Dee"));
        for (int i = 0; i < 40; ++i) {
            const qint64 seg = addSeg(db, QStringLiteral(" s%1 one two three four five six").arg(i), i * 2.0f, spk);
            // Built on every pass, but stored only for i == 30.
            QString html = QStringLiteral(" s30 one two <a href=\"%1\">linked</a> after").arg(href);
            if (i == 30)
                QVERIFY(db->updateSegHtml(seg, html));
        }
        const QString url = projectUrl(cp);
        ProjectsMgr::instance()->existProject();

        QDir out;
        auto m = exportPdf(url, true, true, false, &out);
        QVERIFY(waitDone(m.get()));
        QCOMPARE(row(m.get(), 0).value("err").toString(), QString());
        QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
        const QString file = out.filePath(name + QStringLiteral(".pdf"));
        const QString check = pdf::check(file);
        QVERIFY2(check.isEmpty(), qPrintable(check));
        QVERIFY(pdf::pages(file) >= 2);
        QVERIFY(!pdf::text(file, 1).contains(QLatin1String("linked")));
        // Every segment label and the words around the link must read back, so the structure-like
        // href cannot have cut the file short.
        const QStringList words = pdf::words(pdf::text(file));
        for (int i = 0; i < 40; ++i)
            QVERIFY2(words.contains(QStringLiteral("s%1").arg(i)), qPrintable(QString::number(i)));
        for (const char* w : {"six", "linked", "after"})
            QVERIFY2(words.contains(QLatin1String(w)), w);
    }

    // Structure pasted into a bubble, stored as the editor stores it, keeps its lines in the PDF.
    void pastedStructureKeepsItsLines_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("lines"); // each on a line of its own, in this order
        QTest::newRow("bulleted list") << "<ul><li>alpha one</li><li>beta two</li><li>gamma three</li></ul>"
                                       << QStringList{"alpha one", "beta two", "gamma three"};
        QTest::newRow("ordered list") << "<ol><li>alpha one</li><li>beta two</li><li>gamma three</li></ol>"
                                      << QStringList{"alpha one", "beta two", "gamma three"};
        QTest::newRow("nested list") << "<ul><li>alpha one<ul><li>beta two</li></ul></li><li>gamma three</li></ul>"
                                     << QStringList{"alpha one", "beta two", "gamma three"};
        QTest::newRow("heading and text") << "<h2>alpha one</h2><p>beta two</p><h3>gamma three</h3>"
                                          << QStringList{"alpha one", "beta two", "gamma three"};
        QTest::newRow("table rows")
            << "<table><tr><td>alpha one</td></tr><tr><td>beta two</td></tr><tr><td>gamma three</td></tr></table>"
            << QStringList{"alpha one", "beta two", "gamma three"};
    }
    void pastedStructureKeepsItsLines()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, lines);
        // The data tag without spaces becomes the project name; for example, bulleted list gives
        // pastedbulletedlist.
        const QString name = QStringLiteral("pasted%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
        ProjectMainController* cp = newProject(name);
        QVERIFY(cp);
        const QString dir = cp->projectDir().absolutePath();
        // The editor: the filtered paste inserted into the bubble's document, then stored as the
        // document's own markup.
        QTextDocument bubble;
        QTextCursor cursor(&bubble);
        // The pasted markup goes through pasteHtml for the project folder before it is inserted,
        // as in the editor.
        cursor.insertHtml(RichText::pasteHtml(html, dir));
        cursor.select(QTextCursor::Document);
        // The whole document is turned back into markup, which is what gets stored for the
        // segment.
        QString stored = QTextDocumentFragment(cursor).toHtml();
        VoskProDb* db = cp->database().data();
        const qint64 seg = addSeg(db, QStringLiteral("x"), 0.0f, addSpeaker(db, 1, QStringLiteral("Cy")));
        QVERIFY(db->updateSegHtml(seg, stored));
        const QString url = projectUrl(cp);
        ProjectsMgr::instance()->existProject();

        QDir out;
        // Time and speaker are off, so the text lines hold only bubble content.
        auto m = exportPdf(url, false, false, false, &out);
        QVERIFY(waitDone(m.get()));
        QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
        const QString file = out.filePath(name + QStringLiteral(".pdf"));
        bool ok = false;
        pdf::run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", file, shotsDir() + "/" + name}, &ok);
        QVERIFY(ok);
        QStringList got;
        // Collects, in page order, every text line that holds any wanted item; a line holding two
        // items would be added twice and fail the size check.
        for (const QString& l : pdf::text(file).split('\n'))
            for (const QString& want : lines)
                if (l.contains(want))
                    got << l.trimmed();
        // Every item found, once, on a line that holds nothing of the others.
        QCOMPARE(got.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(got.at(i).endsWith(lines.at(i)) && got.at(i).size() <= lines.at(i).size() + 3,
                     qPrintable(got.join(" | ")));
    }

    void optionsChooseWhatIsShown_data()
    {
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("speaker");
        QTest::newRow("neither") << false << false;
        QTest::newRow("time") << true << false;
        QTest::newRow("speaker") << false << true;
    }
    // Each switch alone decides whether timestamps and speaker names appear; with hlcmmt off, no
    // highlights file may be made.
    void optionsChooseWhatIsShown()
    {
        QFETCH(bool, time);
        QFETCH(bool, speaker);
        QDir out;
        auto m = exportPdf(m_known.url, time, speaker, false, &out);
        QVERIFY(waitDone(m.get()));
        QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
        const QString text = pdf::text(out.filePath("known.pdf"));
        QVERIFY(text.contains("hello world"));
        QCOMPARE(text.contains("01:02:03,500"), time);
        QCOMPARE(text.contains("Ann <&\">"), speaker);
        QVERIFY(!QFile::exists(out.filePath("Highlights_and_Comments.pdf")));
    }

    // Progress from both painters together: rising, never above 100, and 100 once at the end.
    void progressIsMergedAndEndsAtHundredOnce()
    {
        // The writer is built by hand under an idle model so that its own progress signals can be
        // recorded.
        auto m = idleModel(true);
        QVERIFY(waitDone(m.get()));
        QTemporaryDir out;
        // The transcript takes the output folder's name, so here it is the temporary folder's name
        // plus .pdf, as the last check reads it.
        auto w = std::make_unique<ExportPdf>(QDir(out.path()), QUrl(m_big).toLocalFile(), m.get());
        QList<int> steps;
        connect(w.get(), &IExportHandling::progress, [&](int v) { steps << v; });
        QSignalSpy finished(w.get(), &IExportHandling::finished);
        w->start();
        // The big project may take long, so the wait allows up to two minutes.
        QVERIFY(finished.wait(120000));
        // Lets late queued signals arrive, so a second finished signal or a stray progress report
        // would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!w->hasErr);
        // The big project must produce more than 300 reports, exactly one of them 100 and that one
        // last.
        QVERIFY(steps.size() > 300);
        QCOMPARE(steps.count(100), 1);
        QCOMPARE(steps.last(), 100);
        // Reports merged from both painters must never decrease.
        for (int i = 1; i < steps.size(); ++i)
            QVERIFY2(steps[i - 1] <= steps[i], qPrintable(QString("%1 then %2").arg(steps[i - 1]).arg(steps[i])));
        QVERIFY(pdf::text(QDir(out.path()).filePath("Highlights_and_Comments.pdf")).contains("reply 3.39"));
        QVERIFY(
            pdf::text(QDir(out.path()).filePath(QFileInfo(out.path()).fileName() + ".pdf")).contains("segment 299 "));
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("blocked"); // a folder in the way of this file
        QTest::addColumn<bool>("hlcmmt");
        QTest::addColumn<QString>("err");
        QTest::newRow("transcript file") << "out.pdf" << false << "Create file failed. ";
        QTest::newRow("highlights file") << "Highlights_and_Comments.pdf" << true << "Create file failed. ";
        // With blocked empty, no folder is made and the project path is the bare temporary folder,
        // which holds no project data.
        QTest::newRow("no project data") << "" << false << "Read project data failed.";
    }
    // A directory at an output file's path makes file creation fail; err must start with the row's
    // text, no 100 may be reported, and no PrintExec or transcript may remain.
    void failuresAreReported()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, hlcmmt);
        QFETCH(QString, err);
        auto m = idleModel(hlcmmt);
        QVERIFY(waitDone(m.get()));
        QTemporaryDir tmp;
        QDir out(tmp.filePath("out"));
        QVERIFY(out.mkpath("."));
        if (!blocked.isEmpty())
            QVERIFY(out.mkpath(blocked));
        // The output folder is named out, so the transcript would be out.pdf, which is why the
        // first row blocks that name.
        const QString project = blocked.isEmpty() ? tmp.path() : QUrl(m_known.url).toLocalFile();
        ExportPdf w(out, project, m.get());
        QList<int> steps;
        connect(&w, &IExportHandling::progress, [&](int v) { steps << v; });
        QSignalSpy finished(&w, &IExportHandling::finished);
        w.start();
        QVERIFY(finished.wait(30000));
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.hasErr);
        QVERIFY2(w.err.startsWith(err), qPrintable(w.err));
        // A failed writer must never report completion.
        QVERIFY(!steps.contains(100));
        QVERIFY(w.findChildren<PrintExec*>().isEmpty());
        // No half-made PDF is left where the transcript would be.
        QVERIFY(!QFileInfo(out.filePath("out.pdf")).isFile());
    }

    // The cancel comes right after start, while the project is still being read; the writer must
    // finish once, without error, before any painter or highlights file exists.
    void cancelBeforePaintingLeavesNoPainter()
    {
        auto m = idleModel(true);
        QVERIFY(waitDone(m.get()));
        QTemporaryDir out;
        ExportPdf w(QDir(out.path()), QUrl(m_big).toLocalFile(), &*m);
        QSignalSpy finished(&w, &IExportHandling::finished);
        w.start();
        m->cancel(); // the loader is still reading
        // finished may be delivered only through the event loop, so it is awaited with QTRY after
        // wait returns.
        w.wait();
        QTRY_COMPARE(finished.count(), 1);
        // Extra event turns would expose a second finished signal.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!w.hasErr);
        QVERIFY(w.findChildren<PrintExec*>().isEmpty());
        QVERIFY(!QFile::exists(QDir(out.path()).filePath("Highlights_and_Comments.pdf")));
    }

    void cancelWhilePaintingKeepsNoFiles()
    {
        auto m = idleModel(true);
        QVERIFY(waitDone(m.get()));
        QTemporaryDir out;
        auto w = std::make_unique<ExportPdf>(QDir(out.path()), QUrl(m_big).toLocalFile(), m.get());
        QSignalSpy finished(w.get(), &IExportHandling::finished);
        int last = -1;
        // Painting is quick: the loop ends within the turn that reports 20 %, before the next.
        QEventLoop loop;
        // The loop is the context object, so this connection is dropped when the loop is
        // destroyed.
        connect(w.get(), &IExportHandling::progress, &loop, [&](int v) {
            last = v;
            if (v >= 20)
                loop.quit();
        });
        // A 60 s safety quit, so the loop cannot hang if 20 % is never reported.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        w->start();
        loop.exec();
        // The cancel must land mid-painting: at least 20 and below 100.
        QVERIFY(last >= 20 && last < 100);
        m->cancel();
        w->wait();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!w->hasErr);
        QVERIFY(w->findChildren<PrintExec*>().isEmpty());
        // The writer is destroyed before the folder is listed; hidden files are included, so a
        // leftover temporary file would show.
        w.reset();
        // A document cut short is no export: neither it nor its temporary file stays.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The batch cancelled by a receiver of the writer's progress, while an engine is still
    // inside its painting turn.
    void cancelFromAProgressReport()
    {
        auto m = idleModel(true);
        QVERIFY(waitDone(m.get()));
        QTemporaryDir out;
        auto w = std::make_unique<ExportPdf>(QDir(out.path()), QUrl(m_big).toLocalFile(), m.get());
        QSignalSpy finished(w.get(), &IExportHandling::finished);
        int reports = 0;
        // The receiver has the writer as its context; at the first report of 10 % or more it
        // cancels and waits for the writer from inside the signal.
        connect(w.get(), &IExportHandling::progress, w.get(), [&](int v) {
            ++reports;
            // The isCanceled guard makes the cancel run only once, even if more reports arrive.
            if (v >= 10 && !m->isCanceled()) {
                m->cancel();
                w->wait();
            }
        });
        w->start();
        QTRY_VERIFY_WITH_TIMEOUT(m->isCanceled(), 60000);
        QTRY_COMPARE(finished.count(), 1);
        // The report count at cancel time; later event turns must not add to it.
        const int atCancel = reports;
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(reports, atCancel);
        QCOMPARE(finished.count(), 1);
        QVERIFY(w->findChildren<PrintExec*>().isEmpty());
        w.reset();
        // Nothing of the cut document stays, under its name or a temporary one.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A batch run rather than a lone writer: cancelling once the row passes 10 % must remove the
    // whole export directory after the batch reports all finished.
    void cancelledBatchRemovesTheFolder()
    {
        QDir out;
        auto m = exportPdf(m_big, true, true, true, &out);
        QTRY_VERIFY_WITH_TIMEOUT(row(m.get(), 0).value("progress").toInt() >= 10, 60000);
        m->cancel();
        QTRY_VERIFY(m->totalFinished());
        QVERIFY(!QDir(QUrl(m->exportDirUrl()).toLocalFile()).exists());
    }
};

// Generates main(); the moc output included after it supplies the Q_OBJECT code for a class
// defined in this source file.
QTEST_MAIN(TestExportPdf)
#include "tst_exportpdf.moc"
