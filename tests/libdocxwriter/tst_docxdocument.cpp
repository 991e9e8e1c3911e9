/*
 * Tests DocxDocument by saving packages into a shared temporary folder and reading them back with
 * minizip and pugixml. readZip lists each archive entry's name, stored DOS date and bytes in
 * archive order, entryData picks one entry by name, and paragraphs flattens word/document.xml into
 * the run texts of each paragraph. Each test builds a document with appendTextBlock and
 * appendDefSection, saves it, then checks the part layout, the core property dates, the stored
 * text or the failure cases of save. When soffice is on the PATH, a conversion to plain text
 * checks that a word processor reads the package.
 */
#include "libdocxwriter/DocxDocument.h"

#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pugixml.hpp>
#include <unzip.h>

namespace {

// One archive member as read back: its name, the date word from its zip header, and its
// uncompressed bytes.
struct ZipEntry
{
    QString name;
    // Packed DOS form: years since 1980 from bit 25, month from bit 21, day from bit 16, time of
    // day in the low 16 bits.
    uLong dosDate = 0;
    QByteArray data;
};

// Gives an empty list when the file cannot be opened as a zip, so a broken save shows up as
// missing names in the comparisons rather than as a crash.
QList<ZipEntry> readZip(const QString& path)
{
    QList<ZipEntry> entries;
    unzFile zip = unzOpen64(path.toUtf8().constData());
    if (!zip)
        return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[512];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ZipEntry e;
        e.name = QString::fromUtf8(name);
        e.dosDate = info.dosDate;
        // An entry that cannot be opened keeps empty data, which then fails the well-formedness
        // check in packageLayout.
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            e.data.resize(static_cast<int>(info.uncompressed_size));
            const int n = unzReadCurrentFile(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
            // A short read swaps in a marker that is not XML, so the parse check fails and its
            // message names the entry.
            if (n != e.data.size())
                e.data = "<unreadable>";
            unzCloseCurrentFile(zip);
        }
        entries.append(e);
    }
    unzClose(zip);
    return entries;
}

// Returns the first entry with exactly this name, or an empty array; an empty array loads as an
// empty document, so later child lookups yield empty nodes and values.
QByteArray entryData(const QList<ZipEntry>& entries, const QString& name)
{
    for (const ZipEntry& e : entries) {
        if (e.name == name)
            return e.data;
    }
    return {};
}

// The paragraphs of word/document.xml: per paragraph its runs, "\n" for a break run.
QList<QStringList> paragraphs(const QByteArray& documentXml)
{
    pugi::xml_document doc;
    // The parse result is not checked; the paragraph count comparisons in the callers catch a
    // document that does not read back.
    doc.load_buffer(documentXml.constData(), static_cast<size_t>(documentXml.size()));
    QList<QStringList> out;
    // Only direct w:p children of the body are taken, so the trailing w:sectPr is not counted and
    // the count equals the number of text blocks.
    for (pugi::xml_node p : doc.child("w:document").child("w:body").children("w:p")) {
        QStringList runs;
        for (pugi::xml_node r : p.children("w:r")) {
            // A run holding w:cr counts as a break even if it also holds text, so "a\r\nb" reads
            // back as "a", "\n", "b".
            if (r.child("w:cr"))
                runs << QStringLiteral("\n");
            else
                runs << QString::fromUtf8(r.child("w:t").text().get());
        }
        out << runs;
    }
    return out;
}

} // namespace

class TestDocxDocument : public QObject
{
    Q_OBJECT
private slots:
    void packageLayout();
    void creationDateInAsciiDigits();
    void paragraphText_data();
    void paragraphText();
    void saveReplacesAndFailsCleanly();
    void opensInWordProcessor();

private:
    // One folder for the whole run; each test picks its own file names inside it so the tests do
    // not overwrite one another's packages.
    QTemporaryDir m_tmp;
};

// Entry order and dates, every part well-formed, every relationship target present with a type.
void TestDocxDocument::packageLayout()
{
    const QString path = m_tmp.filePath("empty.docx");
    DocxDocument doc;
    doc.appendDefSection();
    // Taken one second early because the stored times are whole seconds; a save at 12:00:00.7
    // stores 12:00:00, which is still after a bound of 11:59:59.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(doc.save(path));

    const QList<ZipEntry> entries = readZip(path);
    QStringList names;
    for (const ZipEntry& e : entries) {
        names << e.name;
        // (0 << 25) | (1 << 21) | (1 << 16) is year offset 0, month 1, day 1 and time 0, so every
        // entry carries the same fixed date whatever the clock says at save time.
        QCOMPARE(e.dosDate, uLong((0u << 25) | (1u << 21) | (1u << 16))); // 1980-01-01 00:00:00
        pugi::xml_document part;
        QVERIFY2(part.load_buffer(e.data.constData(), static_cast<size_t>(e.data.size())), qPrintable(e.name));
        QVERIFY2(e.data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"),
                 qPrintable(e.name));
    }
    // The exact order of the eleven parts, with [Content_Types].xml and word/document.xml last.
    QCOMPARE(names, QStringList({"docProps/core.xml", "_rels/.rels", "docProps/app.xml", "word/_rels/document.xml.rels",
                                 "word/theme/theme1.xml", "word/fontTable.xml", "word/settings.xml", "word/styles.xml",
                                 "word/webSettings.xml", "[Content_Types].xml", "word/document.xml"}));

    // The body holds only the section.
    const QByteArray document = entryData(entries, "word/document.xml");
    // Nothing may stand between the declaration and the root element.
    QVERIFY(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "));
    pugi::xml_document parsed;
    parsed.load_buffer(document.constData(), static_cast<size_t>(document.size()));
    pugi::xml_node body = parsed.child("w:document").child("w:body");
    // With no text blocks the body has no w:p, so the section properties must be its first and
    // only child.
    QCOMPARE(QString(body.first_child().name()), QString("w:sectPr"));
    QVERIFY(!body.first_child().next_sibling());
    // Checks the page height that appendDefSection writes into w:pgSz.
    QCOMPARE(QString(body.child("w:sectPr").child("w:pgSz").attribute("w:h").value()), QString("16838"));

    // Every relationship points at a part of the package that has a content type.
    pugi::xml_document types;
    const QByteArray typesXml = entryData(entries, "[Content_Types].xml");
    types.load_buffer(typesXml.constData(), static_cast<size_t>(typesXml.size()));
    QMap<QString, QString> overrides;
    // Keys are part names with a leading slash; only Override elements are read, so a part typed
    // only by a Default extension entry would fail the check below.
    for (pugi::xml_node o : types.child("Types").children("Override"))
        overrides.insert(o.attribute("PartName").value(), o.attribute("ContentType").value());
    const QStringList relParts = {"_rels/.rels", "word/_rels/document.xml.rels"};
    int targets = 0;
    for (const QString& relPart : relParts) {
        // Targets in word/_rels/document.xml.rels are relative to word/, so "styles.xml" becomes
        // "word/styles.xml"; targets in _rels/.rels are taken from the package root.
        const QString base = relPart.startsWith("word/") ? QStringLiteral("word/") : QString();
        const QByteArray relXml = entryData(entries, relPart);
        pugi::xml_document rels;
        rels.load_buffer(relXml.constData(), static_cast<size_t>(relXml.size()));
        for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
            const QString target = base + r.attribute("Target").value();
            QVERIFY2(names.contains(target), qPrintable(target));
            // The content type is looked up with the leading slash that the override names carry.
            QVERIFY2(!overrides.value("/" + target).isEmpty(), qPrintable(target));
            ++targets;
        }
    }
    // Eleven entries less the two relationship parts and [Content_Types].xml leaves eight, so
    // eight distinct targets reach every other part.
    QCOMPARE(targets, 8);

    // Created and modified are the same UTC time.
    pugi::xml_document core;
    const QByteArray coreXml = entryData(entries, "docProps/core.xml");
    core.load_buffer(coreXml.constData(), static_cast<size_t>(coreXml.size()));
    const QString created = core.child("cp:coreProperties").child("dcterms:created").text().get();
    const QString modified = core.child("cp:coreProperties").child("dcterms:modified").text().get();
    QCOMPARE(created, modified);
    // The trailing Z marks the time as UTC.
    QVERIFY(created.endsWith('Z'));
    QDateTime when = QDateTime::fromString(created, Qt::ISODate);
    QVERIFY(when.isValid());
    QVERIFY(when >= before && when <= QDateTime::currentDateTimeUtc().addSecs(1));
    // The application properties must not contain the text "Word".
    QVERIFY(!entryData(entries, "docProps/app.xml").contains("Word"));
}

// A user's locale writes dates with its own digits; a W3CDTF reader knows only ASCII ones. Run
// again as a user of ar_EG has it (Arabic-Indic digits).
void TestDocxDocument::creationDateInAsciiDigits()
{
    // Set when the test is run again under another locale; the checks make sure that run really
    // uses that locale and that the locale has non-ASCII digits, since otherwise it would exercise
    // nothing new.
    const QString asked = qEnvironmentVariable("SONAVERT_TEST_LOCALE");
    if (!asked.isEmpty()) {
        QCOMPARE(QLocale::system().name(), asked);
        QVERIFY2(QLocale::system().zeroDigit() != QLatin1Char('0'), "the locale writes its own digits");
    }

    const QString path = m_tmp.filePath(QStringLiteral("date.docx"));
    DocxDocument doc;
    doc.appendDefSection();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(doc.save(path));

    pugi::xml_document core;
    const QByteArray coreXml = entryData(readZip(path), "docProps/core.xml");
    QVERIFY(core.load_buffer(coreXml.constData(), static_cast<size_t>(coreXml.size())));
    const pugi::xml_node props = core.child("cp:coreProperties");
    for (const char* field : {"dcterms:created", "dcterms:modified"}) {
        const QString value = QString::fromUtf8(props.child(field).text().get());
        // Both dates must be typed dcterms:W3CDTF.
        QCOMPARE(QString::fromUtf8(props.child(field).attribute("xsi:type").value()), QStringLiteral("dcterms:W3CDTF"));
        // W3CDTF to the second in UTC, the form word processors write.
        static const QRegularExpression w3cdtf(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
        // The pattern allows only ASCII digits, no fractional seconds and no offset other than Z,
        // so a date written in Arabic-Indic digits fails here and the message names the field.
        QVERIFY2(w3cdtf.match(value).hasMatch(), qPrintable(QStringLiteral("%1: %2").arg(field, value)));
        const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
        // The Z suffix has to come back as a UTC time spec, not as local time.
        QVERIFY2(when.isValid() && when.timeSpec() == Qt::UTC, qPrintable(value));
        QVERIFY(when >= before && when <= QDateTime::currentDateTimeUtc().addSecs(1));
    }
}

// Each row gives the text of one block and the runs expected in its paragraph.
void TestDocxDocument::paragraphText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("plain") << "hello" << QStringList{"hello"};
    // CR LF is one line end, so it gives one break run, not two.
    QTest::newRow("crlf lines") << "a\r\nb" << QStringList{"a", "\n", "b"};
    // A trailing line feed still ends with an empty text run after the break.
    QTest::newRow("trailing line feed") << "a\n" << QStringList{"a", "\n", ""};
    QTest::newRow("markup characters") << "<&\"x'>" << QStringList{"<&\"x'>"};
    // Empty text still writes one paragraph with one empty run.
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("edge blanks kept") << "  a b  " << QStringList{"  a b  "};
    // U+0001, U+001F, U+FFFE and U+FFFF are not allowed in XML 1.0 and are dropped, while the tab,
    // which is allowed, stays in the text.
    QTest::newRow("controls dropped") << QString("a\x01"
                                                 "b\x1f"
                                                 "c\tz") +
                                             QChar(0xFFFE) + QChar(0xFFFF)
                                      << QStringList{"abc\tz"};
    QTest::newRow("chinese") << QString::fromUtf8("說話\n門")
                             << QStringList{QString::fromUtf8("說話"), "\n", QString::fromUtf8("門")};
}

// What a paragraph stores reads back as the text given.
void TestDocxDocument::paragraphText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    DocxDocument doc;
    appendTextBlock(doc, text);
    // A second block follows so that the first paragraph is checked with a neighbour after it and
    // must stay separate from it.
    appendTextBlock(doc, "second");
    doc.appendDefSection();
    // Spaces in the data tag become underscores, so each row gets its own file, for example "crlf
    // lines" gives p-crlf_lines.docx.
    const QString path = m_tmp.filePath(QString("p-%1.docx").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(doc.save(path));
    const QList<QStringList> ps = paragraphs(entryData(readZip(path), "word/document.xml"));
    QCOMPARE(ps.size(), 2);
    QCOMPARE(ps.at(0), runs);
    QCOMPARE(ps.at(1), QStringList{"second"});
}

void TestDocxDocument::saveReplacesAndFailsCleanly()
{
    const QString path = m_tmp.filePath("replace.docx");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is larger than the new package, so a save that wrote over it without
        // truncating it would leave the old tail behind and the archive would not read back.
        old.write(QByteArray(100000, 'x'));
    }
    DocxDocument doc;
    appendTextBlock(doc, "new");
    doc.appendDefSection();
    QVERIFY(doc.save(path));
    QCOMPARE(paragraphs(entryData(readZip(path), "word/document.xml")).value(0), QStringList{"new"});

    // A folder in the target's place: refused, the folder stays and no other file appears.
    const QString dirPath = m_tmp.filePath("folder.docx");
    QVERIFY(QDir().mkpath(dirPath + "/inner"));
    // Hidden entries are listed too, so a temporary file left beside the target would be caught.
    const QStringList before = QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    DocxDocument other;
    other.appendDefSection();
    QVERIFY(!other.save(dirPath));
    QVERIFY(QFileInfo(dirPath + "/inner").isDir());
    QCOMPARE(QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    // Nothing may be placed inside the folder either.
    QVERIFY(QDir(dirPath).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A folder that cannot be written: refused, nothing left behind.
    const QString missing = m_tmp.filePath("no-such-folder/x.docx");
    DocxDocument third;
    third.appendDefSection();
    // The parent folder does not exist; save must fail and must not create it.
    QVERIFY(!third.save(missing));
    QVERIFY(!QFileInfo::exists(missing));
}

// The word processor reads the package and finds the paragraphs' text.
void TestDocxDocument::opensInWordProcessor()
{
    // The test is skipped rather than failed when soffice is not on the PATH.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        QSKIP("no word processor installed");
    const QString path = m_tmp.filePath("lo.docx");
    DocxDocument doc;
    appendTextBlock(doc, "first line\r\nsecond <line> & \"quoted\"");
    appendTextBlock(doc, QString::fromUtf8("說話"));
    doc.appendDefSection();
    QVERIFY(doc.save(path));

    const QString out = m_tmp.filePath("lo-out");
    QProcess lo;
    // A profile folder under m_tmp keeps the conversion away from the user's own profile; the
    // output goes to UTF-8 text in its own folder.
    lo.start(soffice, {"-env:UserInstallation=file://" + m_tmp.filePath("lo-profile"), "--headless", "--convert-to",
                       "txt:Text (encoded):UTF8", "--outdir", out, path});
    // Allows up to two minutes for the conversion.
    QVERIFY(lo.waitForFinished(120000));
    QCOMPARE(lo.exitCode(), 0);
    QFile txt(out + "/lo.txt");
    QVERIFY2(txt.open(QIODevice::ReadOnly), qPrintable(lo.readAllStandardError()));
    QString text = QString::fromUtf8(txt.readAll());
    // A byte order mark at the start of the text file is not part of the document text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Line endings are made uniform before comparing.
    text.replace("\r\n", "\n");
    // The CR LF inside the first block comes out as a line break, and each of the two paragraphs
    // ends with a line feed.
    QCOMPARE(text, QString::fromUtf8("first line\nsecond <line> & \"quoted\"\n說話\n"));
}

QTEST_GUILESS_MAIN(TestDocxDocument)
#include "tst_docxdocument.moc"
