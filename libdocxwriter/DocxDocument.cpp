/*
 * Builds a word-processing package in memory and writes it out. The document part starts as a
 * small XML tree with an empty body, and paragraphs are added to it as parsed XML fragments.
 * save() writes the ZIP into a QBuffer through callbacks that send the zip library's file calls to
 * that buffer, and only the finished bytes go to the target device. Entries are written in a fixed
 * order: the core properties stamped with the current UTC time, then the template parts from the
 * Qt resource, then word/document.xml. save() prepends a declaration node to the tree, so it is
 * meant to run once.
 */
#include "DocxDocument.h"

#include "MyXmlWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <zip.h>
#include <zlib.h>

// Resources of a static library register only when asked to.
static bool initTemplateResource()
{
    // Registers the resource collection named docxtemplate. It is called through a function-local
    // static in zipWriteQrcFile, so it runs once, when the first template part is read.
    Q_INIT_RESOURCE(docxtemplate);
    return true;
}

namespace {

// Each name in kTemplateParts is appended to this prefix to find the part in the resource.
const char* const kTemplatePrefix = ":/libdocxwriter/template/";

const QByteArray& documentXml()
{
    // The constructor parses this skeleton and keeps a handle to its empty w:body.
    static const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                  "<w:document"
                                  " xmlns:ve=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                                  " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
                                  " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                                  " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
                                  " xmlns:v=\"urn:schemas-microsoft-com:vml\""
                                  " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                                  " xmlns:w10=\"urn:schemas-microsoft-com:office:word\""
                                  " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
                                  " xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\">"
                                  "<w:body></w:body></w:document>";
    return xml;
}

const QByteArray& sectionXml()
{
    // Sizes are in twentieths of a point, so 1440 is one inch; 11906 by 16838 is the A4 sheet
    // named in the header.
    static const QByteArray xml = "<w:sectPr>"
                                  "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                  "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\""
                                  " w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
                                  "<w:cols w:space=\"425\"/>"
                                  "<w:docGrid w:type=\"lines\" w:linePitch=\"312\"/>"
                                  "</w:sectPr>";
    return xml;
}

// save() fills both %1 and %2 with the same UTC timestamp.
const char* const kCoreXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                             "<cp:coreProperties"
                             " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
                             " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                             " xmlns:dcterms=\"http://purl.org/dc/terms/\""
                             " xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\""
                             " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                             "<dc:creator>User</dc:creator>"
                             "<cp:lastModifiedBy>User</cp:lastModifiedBy>"
                             "<cp:revision>1</cp:revision>"
                             "<dcterms:created xsi:type=\"dcterms:W3CDTF\">%1</dcterms:created>"
                             "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%2</dcterms:modified>"
                             "</cp:coreProperties>";

// These are copied unchanged under the same entry names. If any of them is missing from the
// resource, save() fails.
const char* const kTemplateParts[] = {
    "_rels/.rels",           "docProps/app.xml",     "word/_rels/document.xml.rels",
    "word/theme/theme1.xml", "word/fontTable.xml",   "word/settings.xml",
    "word/styles.xml",       "word/webSettings.xml", "[Content_Types].xml",
};

// XML 1.0 allows tab, line feed and carriage return among the controls, and not U+FFFE/U+FFFF.
QString xmlChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Works per UTF-16 unit, so surrogate pairs pass through unchanged. For example, "a\x01b"
    // becomes "ab".
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

// The zip library's file calls on an open, seekable device; the device stays open.
voidpf ZCALLBACK deviceOpen(voidpf opaque, const void*, int)
{
    // The device given as opaque in the function table becomes the stream handle passed to every
    // other callback.
    return opaque;
}

uLong ZCALLBACK deviceRead(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 n = static_cast<QIODevice*>(stream)->read(static_cast<char*>(buf), qint64(size));
    // A failed read (-1) is reported as zero bytes, not as a huge unsigned count.
    return n < 0 ? 0 : uLong(n);
}

uLong ZCALLBACK deviceWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    const qint64 n = static_cast<QIODevice*>(stream)->write(static_cast<const char*>(buf), qint64(size));
    // A failed write likewise reports zero bytes, which the zip library sees as a short write.
    return n < 0 ? 0 : uLong(n);
}

ZPOS64_T ZCALLBACK deviceTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice*>(stream)->pos());
}

long ZCALLBACK deviceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice* d = static_cast<QIODevice*>(stream);
    // Turns the three zlib origins into an absolute position. For example, offset 0 with SEEK_END
    // seeks to size(); SEEK_SET uses the offset unchanged.
    qint64 pos = qint64(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        pos += d->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        pos += d->size();
    return d->seek(pos) ? 0 : -1;
}

int ZCALLBACK deviceClose(voidpf, voidpf)
{
    // Does nothing, so the buffer stays open and save() can still read package.data() after
    // zipClose.
    return 0;
}

int ZCALLBACK deviceError(voidpf, voidpf)
{
    // Always reports no error; failures show up only as short reads or writes.
    return 0;
}

} // namespace

DocxDocument::DocxDocument()
{
    const QByteArray& xml = documentXml();
    load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
    // body stays valid only while this tree is not reset or reloaded.
    body = child("w:document").child("w:body");
}

void DocxDocument::appendDefSection()
{
    const QByteArray& xml = sectionXml();
    // Adds after the paragraphs already there. A paragraph appended later would follow the section
    // properties.
    body.append_buffer(xml.constData(), static_cast<size_t>(xml.size()));
}

bool DocxDocument::save(const QString& path)
{
    // The old file is removed first, and the new one is removed again when open, write or flush
    // fails. So path ends up holding either a whole package or nothing.
    QFile::remove(path);
    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && save(file) && file.flush();
    file.close();
    if (!ok)
        QFile::remove(path);
    return ok;
}

bool DocxDocument::save(QIODevice& out)
{
    // Built in memory and written in one go: the zip library leaks when a write fails under it.
    QBuffer package;
    package.open(QIODevice::ReadWrite);
    zlib_filefunc64_def io = {deviceOpen, deviceRead,  deviceWrite, deviceTell,
                              deviceSeek, deviceClose, deviceError, &package};
    // There is no file name because deviceOpen ignores it; APPEND_STATUS_CREATE starts an empty
    // archive in the buffer.
    zipFile zip = zipOpen2_64(nullptr, APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip)
        return false;

    // W3CDTF: a format string would follow the user's locale, with its digits.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // A UTC ISODate string ends in "Z", which is the W3CDTF form the core properties declare.
    bool ok = appendZip(zip, QString::fromUtf8(kCoreXml).arg(now, now).toUtf8(), "docProps/core.xml");
    // Stops at the first part that cannot be read or added.
    for (const char* part : kTemplateParts) {
        if (!ok)
            break;
        ok = zipWriteQrcFile(zip, QString::fromUtf8(part));
    }
    if (ok) {
        // An explicit declaration carries standalone="yes". pugixml writes its own default
        // declaration only when the tree has none.
        pugi::xml_node decl = prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        MyXmlWriter writer;
        // format_raw adds no whitespace between elements, so the spacing kept inside w:t is the
        // only spacing written.
        pugi::xml_document::save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        ok = appendZip(zip, writer.bytes, "word/document.xml");
    }
    // The central directory is written on close: a failed close leaves no readable package.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    // The close above runs even after an earlier failure so the handle is released. Here, a short
    // write to the device also counts as failure.
    return ok && out.write(package.data()) == package.size();
}

void appendTextBlock(DocxDocument& doc, const QString& text)
{
    // Matches \n together with an optional \r on either side; a lone \r stays inside the run as
    // text.
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n\\r?"));
    QString runs =
        QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(xmlChars(text).toHtmlEscaped());
    // Escaping comes before this replace, so the markup inserted here is not escaped. For example,
    // "a\r\nb" becomes a run holding a, a run with w:cr, and a run holding b.
    runs.replace(lineBreak, QStringLiteral("</w:t></w:r><w:r><w:cr/></w:r><w:r><w:t xml:space=\"preserve\">"));
    const QByteArray utf8 = runs.toUtf8();
    pugi::xml_node p = doc.body.append_child("w:p");
    // The fragment holds several sibling runs, and all of them are parsed as children of the new
    // w:p.
    p.append_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
}

bool appendZip(void* zip, const QByteArray& data, const char* name)
{
    zip_fileinfo info{};
    // DOS time in ZIP entries cannot go before 1980. With a fixed date, the entries do not depend
    // on when the package is written, apart from core.xml.
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    // raw = 0 with negative window bits: minizip deflates without a zlib header itself.
    if (zipOpenNewFileInZip3_64(static_cast<zipFile>(zip), name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0) != ZIP_OK)
        return false;
    // A negative return means the data was not written.
    const bool written =
        zipWriteInFileInZip(static_cast<zipFile>(zip), data.constData(), static_cast<unsigned>(data.size())) >= 0;
    // The entry is closed even after a failed write, so the writer is ready for the next entry or
    // for zipClose.
    const bool closed = zipCloseFileInZip(static_cast<zipFile>(zip)) == ZIP_OK;
    return written && closed;
}

bool zipWriteQrcFile(void* zip, const QString& name)
{
    // The local static makes registration happen once, on first use.
    static const bool registered = initTemplateResource();
    Q_UNUSED(registered)
    QFile part(QLatin1String(kTemplatePrefix) + name);
    if (!part.open(QIODevice::ReadOnly))
        return false;
    // The entry name is the part name without the resource prefix.
    return appendZip(zip, part.readAll(), name.toUtf8().constData());
}
