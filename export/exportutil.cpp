#include "export/exportutil.h"

#include "export/ExportFile.h"
#include "foundation/BaseUtil.h"
#include "projects/ProjectManifest.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextDocument>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exportutil {

QString segTimeText(const VoskProSeg& seg)
{
    const float ms = seg.start * 1000.0f;
    return BaseUtil::formatMSecs(qint64(ms));
}

QString segPlainText(const QString& html)
{
    QString text = BaseUtil::html2text(html);
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text;
}

QString plainText(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return doc.toPlainText();
}

QString dtText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QStringList segmentLines(const VoskProSeg& seg, bool withTime, bool withSpeaker)
{
    QStringList lines;
    if (withTime)
        lines << segTimeText(seg);
    if (withSpeaker)
        lines << seg.spk_name + QLatin1Char(':');
    lines << segPlainText(seg.html);
    return lines;
}

QStringList itemLines(const CItemMap& item, int number)
{
    const bool highlight = item.value(QStringLiteral("type")).toInt() == 1;
    QStringList lines{QStringLiteral("[%1]").arg(number),
                      QStringLiteral("[%1] ").arg(highlight ? QStringLiteral("Highligth") : QStringLiteral("Comment")) +
                          item.value(QStringLiteral("text")).toString()};
    const QVariantList replies = item.value(QStringLiteral("replies")).toList();
    if (!replies.isEmpty()) {
        lines << QStringLiteral("[Replies]");
        for (const QVariant& r : replies) {
            const QVariantMap reply = r.toMap();
            lines << dtText(reply.value(QStringLiteral("dt")).toLongLong())
                  << reply.value(QStringLiteral("text")).toString();
        }
    }
    lines << QString();
    return lines;
}

QString htmlEscape(const QString& text)
{
    return text.toHtmlEscaped();
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\f');
}

// Character references as a browser reads them in an attribute; false for one not known here,
// so that nothing can hide behind it.
bool decodeRefs(const QString& in, QString* out)
{
    static const QHash<QString, QString> named = {
        {"amp", "&"},      {"lt", "<"},    {"gt", ">"},
        {"quot", "\""},    {"apos", "'"},  {"nbsp", QString(QChar(0xa0))},
        {"colon", ":"},    {"lpar", "("},  {"rpar", ")"},
        {"sol", "/"},      {"bsol", "\\"}, {"Tab", "\t"},
        {"NewLine", "\n"}, {"semi", ";"},  {"comma", ","},
        {"period", "."},   {"excl", "!"},  {"num", "#"},
        {"percnt", "%"},
    };
    out->clear();
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != QLatin1Char('&')) {
            out->append(in[i]);
            continue;
        }
        int j = i + 1;
        if (j < in.size() && in[j] == QLatin1Char('#')) {
            ++j;
            const bool hex = j < in.size() && (in[j] == QLatin1Char('x') || in[j] == QLatin1Char('X'));
            if (hex)
                ++j;
            const int start = j;
            while (j < in.size() && (hex ? isxdigit(in[j].toLatin1()) : in[j].isDigit()) && in[j].unicode() < 128)
                ++j;
            if (j == start)
                return false;
            bool ok = false;
            const uint code = in.mid(start, j - start).toUInt(&ok, hex ? 16 : 10);
            if (!ok || code == 0 || code > 0x10ffff)
                return false;
            out->append(QString::fromUcs4(&code, 1));
            if (j < in.size() && in[j] == QLatin1Char(';'))
                ++j;
            i = j - 1;
            continue;
        }
        while (j < in.size() && in[j].isLetterOrNumber() && in[j].unicode() < 128)
            ++j;
        if (j == i + 1) { // a lone ampersand is text
            out->append(in[i]);
            continue;
        }
        const auto it = named.constFind(in.mid(i + 1, j - i - 1));
        if (it == named.constEnd())
            return false;
        out->append(*it);
        if (j < in.size() && in[j] == QLatin1Char(';'))
            ++j;
        i = j - 1;
    }
    return true;
}

// The address without the blanks and control characters browsers skip in a scheme.
QString compact(const QString& v)
{
    QString s;
    for (QChar c : v)
        if (c.unicode() > 0x20)
            s.append(c);
    return s;
}

QString schemeOf(const QString& url)
{
    for (int i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c == QLatin1Char(':'))
            return url.left(i).toLower();
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('\\'))
            break;
    }
    return QString();
}

bool attrAllowed(const QString& name, const QString& raw)
{
    QString v;
    if (!decodeRefs(raw, &v))
        return false;
    if (name == QLatin1String("href")) {
        const QString scheme = schemeOf(compact(v));
        return scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
               scheme == QLatin1String("mailto");
    }
    if (name == QLatin1String("src")) {
        // Pictures come from the copied "images" folder: no scheme and no host.
        const QString u = compact(v);
        const auto slash = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
        return schemeOf(u).isEmpty() && !(u.size() >= 2 && slash(u[0]) && slash(u[1]));
    }
    if (name == QLatin1String("width") || name == QLatin1String("height")) {
        for (QChar c : v)
            if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('%') || c == QLatin1Char(' ') ||
                  c == QLatin1Char('p') || c == QLatin1Char('x')))
                return false;
        return true;
    }
    if (name == QLatin1String("style")) {
        const QString s = compact(v).toLower();
        static const char* const banned[] = {"url(",     "image(",     "image-set(",  "cross-fade(",
                                             "element(", "expression", "javascript:", "@import",
                                             "behavior", "binding",    "\\",          "/*"};
        for (const char* b : banned)
            if (s.contains(QLatin1String(b)))
                return false;
        return true;
    }
    return false;
}

struct Attr
{
    QString name;  // lower case
    QString value; // as written, references undecoded
};

int indexOfCi(const QString& s, const QString& what, int from)
{
    return s.indexOf(what, from, Qt::CaseInsensitive);
}

} // namespace

QString sanitizeRichText(const QString& html)
{
    static const QSet<QString> allowed = {"a", "img", "br", "p", "span", "div", "b", "i", "u", "font"};
    static const QSet<QString> voids = {"img", "br"};
    // Dropped with everything inside them.
    static const QSet<QString> dropWhole = {"script",   "style",    "iframe", "object",   "embed", "noscript",
                                            "template", "svg",      "math",   "textarea", "title", "xmp",
                                            "noembed",  "noframes", "select", "head"};
    QString out;
    out.reserve(html.size());
    QStringList open;
    const int n = html.size();
    int i = 0;
    while (i < n) {
        if (html[i] != QLatin1Char('<')) {
            int next = html.indexOf(QLatin1Char('<'), i);
            if (next < 0)
                next = n;
            out.append(html.midRef(i, next - i));
            i = next;
            continue;
        }
        const QChar c1 = i + 1 < n ? html[i + 1] : QChar();
        if (html.midRef(i, 4) == QLatin1String("<!--")) {
            const int end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (c1 == QLatin1Char('!') || c1 == QLatin1Char('?') ||
            (c1 == QLatin1Char('/') && !(i + 2 < n && isAsciiLetter(html[i + 2])))) {
            const int end = html.indexOf(QLatin1Char('>'), i + 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool endTag = c1 == QLatin1Char('/');
        if (!endTag && !isAsciiLetter(c1)) {
            out.append(QLatin1String("&lt;"));
            ++i;
            continue;
        }
        const int tagStart = i;
        int j = i + (endTag ? 2 : 1);
        const int nameStart = j;
        while (j < n && !isHtmlSpace(html[j]) && html[j] != QLatin1Char('/') && html[j] != QLatin1Char('>'))
            ++j;
        const QString name = html.mid(nameStart, j - nameStart).toLower();
        // Attributes, as a browser splits them.
        QList<Attr> attrs;
        bool selfClosing = false;
        bool closed = false;
        while (j < n) {
            const QChar c = html[j];
            if (isHtmlSpace(c)) {
                ++j;
                continue;
            }
            if (c == QLatin1Char('>')) {
                closed = true;
                ++j;
                break;
            }
            if (c == QLatin1Char('/')) {
                selfClosing = j + 1 < n && html[j + 1] == QLatin1Char('>');
                ++j;
                continue;
            }
            const int an = j;
            ++j; // the first character may be "="
            while (j < n && !isHtmlSpace(html[j]) && html[j] != QLatin1Char('/') && html[j] != QLatin1Char('>') &&
                   html[j] != QLatin1Char('='))
                ++j;
            Attr a;
            a.name = html.mid(an, j - an).toLower();
            int k = j;
            while (k < n && isHtmlSpace(html[k]))
                ++k;
            if (k < n && html[k] == QLatin1Char('=')) {
                ++k;
                while (k < n && isHtmlSpace(html[k]))
                    ++k;
                if (k < n && (html[k] == QLatin1Char('"') || html[k] == QLatin1Char('\''))) {
                    const QChar q = html[k];
                    const int end = html.indexOf(q, k + 1);
                    a.value = html.mid(k + 1, (end < 0 ? n : end) - k - 1);
                    k = end < 0 ? n : end + 1;
                } else {
                    const int vs = k;
                    while (k < n && !isHtmlSpace(html[k]) && html[k] != QLatin1Char('>'))
                        ++k;
                    a.value = html.mid(vs, k - vs);
                }
                j = k;
            }
            attrs.append(a);
        }
        i = j;
        if (!closed)
            break; // a tag cut off at the end is dropped, as a browser does

        if (endTag) {
            const int at = open.lastIndexOf(name);
            if (at < 0)
                continue; // nothing of ours to close
            while (open.size() > at + 1)
                out.append(QStringLiteral("</%1>").arg(open.takeLast()));
            open.removeLast();
            out.append(html.midRef(tagStart, i - tagStart));
            continue;
        }
        if (dropWhole.contains(name)) {
            int end = tagStart;
            for (;;) {
                end = indexOfCi(html, QStringLiteral("</") + name, end + 1);
                if (end < 0)
                    break;
                const int after = end + 2 + name.size();
                if (after >= n || isHtmlSpace(html[after]) || html[after] == QLatin1Char('/') ||
                    html[after] == QLatin1Char('>'))
                    break;
            }
            if (end < 0) {
                i = n;
            } else {
                const int gt = html.indexOf(QLatin1Char('>'), end);
                i = gt < 0 ? n : gt + 1;
            }
            continue;
        }
        if (!allowed.contains(name))
            continue; // the tag goes, its content stays

        QList<Attr> kept;
        for (const Attr& a : attrs)
            if (attrAllowed(a.name, a.value))
                kept.append(a);
        if (kept.size() == attrs.size()) {
            out.append(html.midRef(tagStart, i - tagStart));
        } else {
            out.append(QLatin1Char('<')).append(html.midRef(nameStart, name.size()));
            for (const Attr& a : kept) {
                QString v;
                decodeRefs(a.value, &v);
                out.append(QStringLiteral(" %1=\"%2\"").arg(a.name, v.toHtmlEscaped()));
            }
            out.append(selfClosing ? QLatin1String("/>") : QLatin1String(">"));
        }
        if (!voids.contains(name) && !selfClosing)
            open.append(name);
    }
    while (!open.isEmpty())
        out.append(QStringLiteral("</%1>").arg(open.takeLast()));
    return out;
}

bool openProjectDb(VoskProDb& db, const QString& projectDir, QString* err)
{
    const QString path = QDir(projectDir).absoluteFilePath(ProjectFiles::kDatabase);
    if (!QFileInfo(path).isFile()) {
        if (err)
            *err = QStringLiteral("Read project data failed.");
        return false;
    }
    if (!db.init(path)) {
        if (err)
            *err = db.lastErr;
        return false;
    }
    return true;
}

bool readProject(VoskProDb& db, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items, QString* err)
{
    // The database keeps its last message on success: clear it to tell an empty list from a failure.
    db.lastErr.clear();
    *segs = db.segs(-1);
    if (withItems && db.lastErr.isEmpty()) {
        *items = db.citems();
        for (CItemMap& item : *items) {
            if (!db.lastErr.isEmpty())
                break;
            item.insert(QStringLiteral("replies"), db.replies(item.value(QStringLiteral("id")).toLongLong()));
        }
    }
    if (!db.lastErr.isEmpty()) {
        if (err)
            *err = db.lastErr;
        return false;
    }
    for (VoskProSeg& seg : *segs) {
        seg.html = cleanText(seg.html);
        seg.spk_name = cleanText(seg.spk_name);
    }
    if (withItems) {
        const QString text = QStringLiteral("text");
        for (CItemMap& item : *items) {
            item.insert(text, cleanText(item.value(text).toString()));
            QVariantList replies = item.value(QStringLiteral("replies")).toList();
            for (QVariant& r : replies) {
                QVariantMap reply = r.toMap();
                reply.insert(text, cleanText(reply.value(text).toString()));
                r = reply;
            }
            item.insert(QStringLiteral("replies"), replies);
        }
    }
    return true;
}

bool loadProject(const QString& projectDir, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items,
                 QString* err)
{
    VoskProDb db;
    const bool ok = openProjectDb(db, projectDir, err) && readProject(db, withItems, segs, items, err);
    db.close();
    return ok;
}

namespace {

bool isInsideFolder(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// Opens a regular file for reading without following a link or blocking on a pipe; -1 otherwise.
int openRegular(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One picture: false only when its copy cannot be written.
bool copyPicture(const QString& src, const QString& dst, QStringList* written, QString* err)
{
    if (QFileInfo::exists(dst) || QFileInfo(dst).isSymLink())
        return true;
    const int fd = openRegular(src);
    if (fd < 0)
        return true; // not a picture we may read: left out
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return true;
    }
    ExportFile out(dst);
    if (!out.open()) {
        *err = QStringLiteral("Create file failed. ") + out.errorText();
        return false;
    }
    for (;;) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (!out.write(chunk)) {
            *err = writeFailed(out);
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError)
        return true; // unreadable after all: the part file goes with `out`
    if (!out.commit()) {
        *err = writeFailed(out);
        return false;
    }
    written->append(dst);
    return true;
}

bool copyPictureFolder(const QString& src, const QString& dst, const QString& root, QStringList* written, QString* err)
{
    if (!QFileInfo(dst).isDir()) {
        if (!QDir().mkdir(dst)) {
            *err = QStringLiteral("Create folder %1 failed. %2")
                       .arg(QFileInfo(dst).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        written->append(dst);
    }
    // Hidden entries stay behind, as in every other copy of a project folder.
    const QFileInfoList entries = QDir(src).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        struct stat st;
        if (::lstat(QFile::encodeName(e.filePath()).constData(), &st) != 0)
            continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue; // links, devices, pipes and sockets
        if (!isInsideFolder(e.canonicalFilePath(), root))
            continue;
        const QString target = QDir(dst).filePath(e.fileName());
        const bool ok = S_ISDIR(st.st_mode) ? copyPictureFolder(e.filePath(), target, root, written, err)
                                            : copyPicture(e.filePath(), target, written, err);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString cleanText(const QString& text)
{
    auto allowed = [](char16_t c) {
        return !(c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') && c != 0xfffe && c != 0xffff;
    };
    int i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!allowed(c.unicode()) || c.isSurrogate())
            break;
    }
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c).append(text.at(++i));
            continue;
        }
        if (!c.isSurrogate() && allowed(c.unicode()))
            out.append(c);
    }
    return out;
}

bool copyPictures(const QString& projectDir, const QDir& outDir, QStringList* written, QString* err)
{
    const QString images = QDir(projectDir).absoluteFilePath(ProjectFiles::kImages);
    struct stat st;
    // A project without pictures, or whose images folder is a link, has nothing to copy.
    if (::lstat(QFile::encodeName(images).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    const QString root = QFileInfo(images).canonicalFilePath();
    if (root.isEmpty())
        return true;
    return copyPictureFolder(images, outDir.absoluteFilePath(ProjectFiles::kImages), root, written, err);
}

QString writeFailed(const ExportFile& file)
{
    return QStringLiteral("Write %1 failed. %2").arg(file.fileName(), file.errorText());
}

void removeWritten(const QStringList& written)
{
    for (int i = written.size() - 1; i >= 0; --i) {
        const QFileInfo fi(written.at(i));
        if (fi.isDir() && !fi.isSymLink())
            QDir().rmdir(fi.filePath());
        else
            QFile::remove(fi.filePath());
    }
}

} // namespace exportutil
