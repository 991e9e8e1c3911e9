/*
 * Rewrites arbitrary HTML into a small set of elements and attributes for the project's text, and
 * moves rich text to and from the clipboard with pictures kept in the project's "images" folder.
 * The private filter walks the markup once, rebuilds each allowed tag from checked attributes, and
 * hands every link and picture address to a Mapper callback; sanitize, forDisplay and pasteHtml
 * differ only in that callback. forDisplay swaps very large pictures for PNG thumbnails under
 * images/.thumbs and fromDisplay swaps them back, so copy must run fromDisplay before turning
 * project pictures into file URLs. pasteHtml turns such file URLs back into stored addresses
 * before filtering, so the project's own pictures are linked again, not copied. The rest builds
 * and reads the "#hl<id>" anchors that mark highlights and turns recognised words into escaped
 * text with line breaks.
 */
#include "projects/RichText.h"

#include "foundation/BaseUtil.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QQuickTextDocument>
#include <QRegExp>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <functional>

namespace {

// %1 takes the highlight id, so the href reads "#hl" plus digits, the form containsHighlight,
// highlightIdOfLink and unwrapHighlight look for.
const char* const kHighlightAnchor = "<a href=\"#hl%1\" style=\"background-color:#A7E4FB;color:#333333;\">%2</a>";
// A picture that is also a link to itself: %1 and %2 both get the stored path, %3 and %4 the shown
// size.
const char* const kPictureLink = "<a href=\"%1\"><img src=\"%2\" width=\"%3\" height=\"%4\"/></a>";
// Relative to the project folder; forDisplay writes thumbnails here and fromDisplay recognises
// thumbnail addresses by this prefix.
const char* const kThumbDir = "images/.thumbs/";

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Only the five HTML whitespace characters; a no-break or other Unicode space counts as part of a
// name or value.
bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\f');
}

// Character references as a browser reads them in an attribute; false for one not known here,
// so that nothing can hide behind it.
bool decodeRefs(const QString& in, QString* out)
{
    // Example: "&#x3A;", "&#58" and "&colon;" all give ":", while "&foo;" or "&#0;" make the whole
    // value fail, and the caller then drops the attribute.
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
        // Numeric references: the semicolon is optional, and only ASCII digits count, so digits of
        // other scripts end the number.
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
            // Zero and values beyond the last Unicode code point are refused, not replaced.
            if (!ok || code == 0 || code > 0x10ffff)
                return false;
            out->append(QString::fromUcs4(&code, 1));
            if (j < in.size() && in[j] == QLatin1Char(';'))
                ++j;
            // Set one before the next character because the loop's ++i moves onto it.
            i = j - 1;
            continue;
        }
        // Named references take the whole run of ASCII letters and digits, which must match
        // exactly: "&ampx" is refused instead of read as "&" plus "x".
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
    // Example: " java\tscript:" becomes "javascript:", so schemeOf sees the scheme a browser
    // would.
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

bool webOrLocalLink(const QString& v)
{
    // An empty scheme, as in a relative address or a fragment such as "#hl3", also passes.
    const QString scheme = schemeOf(compact(v));
    return scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// A path below the project folder by its form alone: no scheme, no host, not absolute, no "..".
bool relativeInside(const QString& v)
{
    // Example: "images/a.png" passes; "../a.png", "/a.png", "c:/a.png" (scheme "c") and any
    // address holding a backslash do not.
    const QString u = compact(v);
    if (u.isEmpty() || !schemeOf(u).isEmpty() || u.startsWith(QLatin1Char('/')) || u.startsWith(QLatin1Char('\\')) ||
        u.contains(QLatin1Char('\\')))
        return false;
    // The path is decoded first, so "%2e%2e" is caught by the ".." check below.
    const QString path = QUrl(u).path(QUrl::FullyDecoded);
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Properties that take an element out of the flow, move it over its neighbours, or hide them;
// their vendor forms ("-webkit-transform") act alike.
bool coveringProperty(const QString& vendorName, const QString& value)
{
    static const QSet<QString> banned = {
        "position",  "top",        "left",     "right",        "bottom",    "inset",      "z-index", "transform",
        "translate", "rotate",     "scale",    "clip",         "clip-path", "mask",       "filter",  "backdrop-filter",
        "offset",    "content",    "behavior", "-moz-binding", "animation", "transition", "zoom",    "will-change",
        "binding",   "box-reflect"};
    if (banned.contains(vendorName))
        return true;
    // Strips one prefix such as "-webkit-": "-webkit-transform" becomes "transform" and is caught;
    // "-moz-binding" is matched whole before the strip.
    static const QRegularExpression vendor(QStringLiteral("^-[a-z0-9]+-"));
    QString name = vendorName;
    name.remove(vendor);
    if (banned.contains(name) || name.startsWith(QLatin1String("inset-")) || name.startsWith(QLatin1String("mask-")) ||
        name.startsWith(QLatin1String("animation-")) || name.startsWith(QLatin1String("transition-")) ||
        name.startsWith(QLatin1String("transform-")) || name.startsWith(QLatin1String("offset-")))
        return true;
    // Negative margins and indents pull content over its neighbours.
    if ((name.startsWith(QLatin1String("margin")) || name == QLatin1String("text-indent") ||
         name.endsWith(QLatin1String("-spacing"))) &&
        value.contains(QLatin1Char('-')))
        return true;
    return false;
}

// The declarations of a style attribute that may stay, written as they came; false when the
// whole attribute must go.
bool filterStyle(const QString& style, QString* kept, bool* changed)
{
    // The scan runs on the compacted, lowered text, so "UR L(" becomes "url(" and is caught; any
    // hit refuses the whole attribute.
    const QString s = compact(style).toLower();
    static const char* const fetching[] = {"url(",     "image(",     "image-set(",  "cross-fade(",
                                           "element(", "expression", "javascript:", "@import",
                                           "behavior", "binding",    "\\",          "/*"};
    for (const char* b : fetching)
        if (s.contains(QLatin1String(b)))
            return false;
    // Split at semicolons outside quotes.
    QStringList decls;
    int from = 0;
    QChar quote;
    // Running to i == size with a virtual ';' flushes the last declaration; after an unclosed
    // quote nothing more is split off, so the rest never becomes a declaration.
    for (int i = 0; i <= style.size(); ++i) {
        const QChar c = i < style.size() ? style[i] : QChar(';');
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            decls << style.mid(from, i - from);
            from = i + 1;
        }
    }
    QStringList out;
    *changed = false;
    // Example: "color:red; position:absolute" keeps "color:red" and sets *changed; a declaration
    // without a colon is dropped and marks a change only when it isn't blank.
    for (const QString& d : decls) {
        const int colon = d.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            if (!d.trimmed().isEmpty())
                *changed = true;
            continue;
        }
        const QString name = d.left(colon).trimmed().toLower();
        if (coveringProperty(name, d.mid(colon + 1).toLower()))
            *changed = true;
        else
            out << d.trimmed();
    }
    *kept = out.join(QLatin1Char(';'));
    // The caller uses kept only when *changed is set; otherwise it writes the style as it came.
    return true;
}

bool plainAttrValue(const QString& name, const QString& v)
{
    // Accepts only ASCII letters and digits plus the listed punctuation; a NUL or any non-ASCII
    // character fails.
    const auto only = [&v](const char* chars) {
        for (QChar c : v) {
            const bool ascii = c.unicode() > 0 && c.unicode() < 128;
            if (!ascii || (!c.isLetterOrNumber() && !strchr(chars, c.toLatin1())))
                return false;
        }
        return true;
    };
    // Example: "50%" and "120px" pass; "1em" fails, since the letter class leaves out only 'p' and
    // 'x'.
    if (name == QLatin1String("width") || name == QLatin1String("height"))
        return only(".% ") && !v.contains(QRegExp(QStringLiteral("[a-oq-wyz]"), Qt::CaseInsensitive));
    if (name == QLatin1String("color") || name == QLatin1String("bgcolor"))
        return only("# (),.%");
    // A face passes either when built from the plain characters or whenever it holds no '('.
    if (name == QLatin1String("face"))
        return only(" ,-_'\"") || !v.contains(QLatin1Char('('));
    // Alt text is always written escaped and quoted, so any value stays.
    if (name == QLatin1String("alt"))
        return true;
    // Every other attribute, such as colspan, border or align.
    return only("+-.% ");
}

struct Attr
{
    QString name;  // lower case
    QString value; // as written, references undecoded
};

// A Mapper's answer: keep false drops a link's href, or a whole picture; url replaces the address;
// size is offered for pictures that have none.
struct Mapped
{
    bool keep = true;
    QString url;
    QSizeF size; // a shown size to add when the picture has none
};
using Mapper = std::function<Mapped(const QString& url, bool isPicture)>;

// Finds "</name" after a position; remembers the answer so that many unclosed elements of one
// kind do not scan the rest of the text each.
class EndTagFinder
{
public:
    // m_html is held by reference, so a finder must not outlive the string it was built on.
    explicit EndTagFinder(const QString& html)
        : m_html(html)
    {}

    int find(const QString& name, int from)
    {
        auto it = m_cache.find(name);
        // A cached answer stands when it came from an earlier start and either no end tag exists
        // or the found one lies at or after this start. Example: "iframe" searched from 10 finds
        // 500; a later search from 200 reuses 500, one from 600 scans again.
        if (it != m_cache.end() && it->first <= from && (it->second < 0 || it->second >= from))
            return it->second;
        int end = from - 1;
        const int n = m_html.size();
        for (;;) {
            end = m_html.indexOf(QStringLiteral("</") + name, end + 1, Qt::CaseInsensitive);
            if (end < 0)
                break;
            const int after = end + 2 + name.size();
            // The name must end right there: "</scriptx" does not close "script", while
            // "</script>", "</script/", "</script " or "</script" at the very end do.
            if (after >= n || isHtmlSpace(m_html[after]) || m_html[after] == QLatin1Char('/') ||
                m_html[after] == QLatin1Char('>'))
                break;
        }
        m_cache.insert(name, qMakePair(from, end));
        return end;
    }

private:
    const QString& m_html;
    QHash<QString, QPair<int, int>> m_cache;
};

// A link address with the characters that a PDF string or an HTML attribute would misread
// (controls, blanks, parentheses, backslashes) percent-encoded; a browser resolves it alike.
QString encodeLink(const QString& url)
{
    // Example: "a b(c).png" becomes "a%20b%28c%29.png"; each byte of a character's UTF-8 form
    // becomes one %XX.
    QString out;
    out.reserve(url.size());
    for (const QChar c : url) {
        const ushort u = c.unicode();
        const bool misread = u <= 0x20 || (u >= 0x7f && u <= 0x9f) || c == QLatin1Char('(') || c == QLatin1Char(')') ||
                             c == QLatin1Char('\\');
        if (!misread) {
            out.append(c);
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        for (const char b : QString(c).toUtf8())
            out.append(QLatin1Char('%'))
                .append(QLatin1Char(hex[uchar(b) >> 4]))
                .append(QLatin1Char(hex[uchar(b) & 15]));
    }
    return out;
}

// Control characters other than tab, newline and carriage return are dropped from text.
void appendText(QString& out, const QStringRef& text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        out.append(c);
    }
}

// Text is copied, each tag parsed and either dropped or written anew from its checked attributes;
// open holds the written, still open elements, so every output element is closed and nesting never
// passes RichText::kMaxDepth.
QString filter(const QString& html, const Mapper& map)
{
    static const QSet<QString> allowed = {
        "a",   "img",     "br",       "p",    "span", "div",        "b",     "i",     "u",     "font", "strong",
        "em",  "s",       "strike",   "sub",  "sup",  "small",      "big",   "code",  "tt",    "kbd",  "samp",
        "var", "q",       "cite",     "mark", "h1",   "h2",         "h3",    "h4",    "h5",    "h6",   "ul",
        "ol",  "li",      "dl",       "dt",   "dd",   "table",      "thead", "tbody", "tfoot", "tr",   "td",
        "th",  "caption", "colgroup", "col",  "pre",  "blockquote", "hr",    "center"};
    // Written without content and never pushed on open.
    static const QSet<QString> voids = {"img", "br", "hr", "col", "wbr"};
    static const QSet<QString> attrsAllowed = {"style",  "href",        "src",         "width", "height", "align",
                                               "valign", "colspan",     "rowspan",     "color", "size",   "face",
                                               "border", "cellpadding", "cellspacing", "start", "type",   "bgcolor",
                                               "dir",    "alt",         "value"};
    // Code: dropped up to its end tag, or to the end when it has none.
    static const QSet<QString> dropCode = {"script", "style"};
    // Dropped with what they hold when they are closed; when not, only the tag goes.
    static const QSet<QString> dropWhole = {"iframe",   "object", "noscript", "template", "svg",    "math", "textarea",
                                            "title",    "xmp",    "noembed",  "noframes", "select", "head", "applet",
                                            "frameset", "audio",  "video",    "canvas",   "button", "map"};
    // Never shown, never hold anything: only the tag goes.
    static const QSet<QString> voidDrop = {"embed", "frame", "param", "source", "track", "input",
                                           "link",  "meta",  "base",  "area",   "keygen"};
    QString out;
    out.reserve(html.size());
    QStringList open;
    // Per name, the opening tags skipped for depth; their end tags are swallowed instead of
    // closing an outer element of the same name.
    QHash<QString, int> overDepth;
    EndTagFinder endTags(html);
    const int n = html.size();
    int i = 0;
    while (i < n) {
        if (html[i] != QLatin1Char('<')) {
            int next = html.indexOf(QLatin1Char('<'), i);
            if (next < 0)
                next = n;
            appendText(out, html.midRef(i, next - i));
            i = next;
            continue;
        }
        const QChar c1 = i + 1 < n ? html[i + 1] : QChar();
        // A comment runs to "-->"; unclosed, it hides the rest of the text.
        if (html.midRef(i, 4) == QLatin1String("<!--")) {
            const int end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        // Declarations, processing instructions and "</" not followed by a letter run to the next
        // '>' and are dropped.
        if (c1 == QLatin1Char('!') || c1 == QLatin1Char('?') ||
            (c1 == QLatin1Char('/') && !(i + 2 < n && isAsciiLetter(html[i + 2])))) {
            const int end = html.indexOf(QLatin1Char('>'), i + 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool endTag = c1 == QLatin1Char('/');
        // A '<' that cannot open a tag is text and is written escaped.
        if (!endTag && !isAsciiLetter(c1)) {
            out.append(QLatin1String("&lt;"));
            ++i;
            continue;
        }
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
                // Only "/>" marks self-closing; a lone '/' between attributes is skipped.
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
                // A quoted value ends at the same quote; unclosed, it runs to the end of the text
                // and the tag then counts as cut off.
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
            auto deeper = overDepth.find(name);
            if (deeper != overDepth.end() && *deeper > 0) {
                --*deeper;
                continue;
            }
            // Example: with open = [p, b, i], "</b>" writes "</i></b>" and leaves [p]; "</u>" with
            // no u open is dropped.
            const int at = open.lastIndexOf(name);
            if (at < 0)
                continue; // nothing of ours to close
            while (open.size() > at + 1)
                out.append(QStringLiteral("</%1>").arg(open.takeLast()));
            open.removeLast();
            out.append(QStringLiteral("</%1>").arg(name));
            continue;
        }
        if (dropCode.contains(name) || dropWhole.contains(name)) {
            // Example: "<iframe>x</iframe>y" keeps only "y"; "<iframe>x" with no end tag keeps
            // "x", while an unclosed "<script>x" drops everything after it.
            const int end = endTags.find(name, i);
            if (end >= 0) {
                const int gt = html.indexOf(QLatin1Char('>'), end);
                i = gt < 0 ? n : gt + 1;
            } else if (dropCode.contains(name)) {
                i = n;
            }
            continue;
        }
        if (voidDrop.contains(name) || !allowed.contains(name))
            continue; // the tag goes, its content stays
        // A browser reads "<b/>" as an open "<b>": only void elements may close themselves.
        const bool isVoid = voids.contains(name);
        // Past the depth limit the tag goes but its content stays.
        if (!isVoid && open.size() >= RichText::kMaxDepth) {
            if (!selfClosing)
                ++overDepth[name];
            continue;
        }

        bool hasSize = false;
        QSizeF addSize;
        QList<QPair<QString, QString>> kept; // name, decoded value
        QSet<QString> seen;
        for (const Attr& a : attrs) {
            // A repeated attribute counts only where it first appears, as in a browser.
            if (seen.contains(a.name))
                continue;
            seen.insert(a.name);
            QString v;
            // An attribute not in the list, or whose references can't be read, is dropped alone.
            if (!attrsAllowed.contains(a.name) || !decodeRefs(a.value, &v))
                continue;
            // Only http, https, mailto and schemeless links reach the mapper; the kept address is
            // percent-encoded by encodeLink.
            if (a.name == QLatin1String("href")) {
                Mapped m;
                m.keep = webOrLocalLink(v);
                if (m.keep)
                    m = map(v, false);
                if (!m.keep)
                    continue;
                v = encodeLink(m.url);
            } else if (a.name == QLatin1String("src")) {
                if (name != QLatin1String("img"))
                    continue;
                const Mapped m = map(v, true);
                // A refused picture address drops every attribute, so the img has no src and is
                // dropped below.
                if (!m.keep) {
                    kept.clear();
                    break;
                }
                // A size is taken only when the mapper changed the address, as for a copied
                // picture or a thumbnail.
                if (m.url != v) {
                    v = m.url;
                    addSize = m.size;
                }
            } else if (a.name == QLatin1String("style")) {
                QString style;
                bool changed = false;
                if (!filterStyle(v, &style, &changed))
                    continue;
                // An unchanged style is written as it came; one whose declarations were all
                // dropped is left out.
                if (changed) {
                    if (style.isEmpty())
                        continue;
                    v = style;
                }
            } else if (!plainAttrValue(a.name, v)) {
                continue;
            }
            if (a.name == QLatin1String("width") || a.name == QLatin1String("height"))
                hasSize = true;
            kept.append(qMakePair(a.name, v));
        }
        if (name == QLatin1String("img")) {
            bool hasSrc = false;
            for (const auto& a : kept)
                hasSrc = hasSrc || a.first == QLatin1String("src");
            if (!hasSrc)
                continue; // a picture without an address shows only a broken frame
        }
        // Written anew, never copied: what a browser reads is what was checked.
        out.append(QLatin1Char('<')).append(name);
        for (const auto& a : kept)
            out.append(QStringLiteral(" %1=\"%2\"").arg(a.first, a.second.toHtmlEscaped()));
        // The mapper's size is added only when neither width nor height survived.
        if (!hasSize && addSize.isValid() && !addSize.isEmpty())
            out.append(QStringLiteral(" width=\"%1\" height=\"%2\"")
                           .arg(QString::number(addSize.width(), 'g', QLocale::FloatingPointShortest),
                                QString::number(addSize.height(), 'g', QLocale::FloatingPointShortest)));
        if (isVoid) {
            out.append(selfClosing ? QLatin1String("/>") : QLatin1String(">"));
        } else if (selfClosing) {
            out.append(QStringLiteral("></%1>").arg(name));
        } else {
            out.append(QLatin1Char('>'));
            open.append(name);
        }
    }
    // Elements still open at the end are closed innermost first.
    while (!open.isEmpty())
        out.append(QStringLiteral("</%1>").arg(open.takeLast()));
    return out;
}

QString newPictureName(const QString& ext)
{
    // Example: "png" gives "images/<uuid>.png"; an empty suffix gives a ".jpg" name.
    return QStringLiteral("images/") + BaseUtil::genUUID() + QLatin1Char('.') + (ext.isEmpty() ? "jpg" : ext);
}

// A small stand-in for a picture too large to show as it is: a reduced copy where decoding it
// is affordable (or the format decodes reduced), otherwise a plain frame.
bool writeThumb(const QString& source, const QString& thumb)
{
    // An existing thumbnail is reused as it stands, even if its source changed since.
    if (QFileInfo::exists(thumb))
        return true;
    QImageReader reader(source);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    QImage img;
    // The picture is decoded scaled to kStoredPictureSide only when its full pixel count is within
    // kMaxDecodePixels or the reader can decode it reduced.
    if (qint64(size.width()) * size.height() <= BaseUtil::kMaxDecodePixels || BaseUtil::decodesScaled(reader)) {
        reader.setScaledSize(BaseUtil::fitInto(size, BaseUtil::kStoredPictureSide));
        img = reader.read();
    }
    // The fallback is a grey square of kShownSide with a border and both diagonals.
    if (img.isNull()) {
        img = QImage(RichText::kShownSide, RichText::kShownSide, QImage::Format_RGB32);
        img.fill(QColor(0xe8, 0xe8, 0xe8));
        QPainter p(&img);
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        p.drawRect(img.rect().adjusted(0, 0, -1, -1));
        p.drawLine(img.rect().topLeft(), img.rect().bottomRight());
        p.drawLine(img.rect().topRight(), img.rect().bottomLeft());
    }
    QDir().mkpath(QFileInfo(thumb).absolutePath());
    // QSaveFile writes to a temporary file and replaces the thumbnail only on commit, so a failed
    // save leaves no partial PNG.
    QSaveFile f(thumb);
    return f.open(QIODevice::WriteOnly) && img.save(&f, "png") && f.commit();
}

} // namespace

RichText::RichText(QObject* parent)
    : QObject(parent)
{}

QString RichText::escape(const QString& text)
{
    return text.toHtmlEscaped();
}

QString RichText::fromWords(const VoskWordList& words, bool withSpaces, double srate)
{
    // srate at or below 0 becomes 0.05, above 1 becomes 1.0.
    double threshold = srate;
    if (srate <= 0)
        threshold = 0.05;
    else if (srate > 1)
        threshold = 1.0;
    QString text;
    for (int i = 0; i < words.size(); ++i) {
        // Each word after the first whose pre exceeds the threshold starts a new line. Example:
        // threshold 0.3, pre 0, 0.5, 0.1, with spaces, gives " a<br/> b c".
        if (i > 0 && double(words[i].pre) > threshold)
            text += QStringLiteral("<br/>");
        if (withSpaces)
            text += QLatin1Char(' ');
        // Recognised text goes into rich text: "<unk>" or "&" must stay text.
        text += escape(words[i].word);
    }
    return text;
}

QString RichText::wrapHighlight(qint64 hlId, const QString& innerHtml)
{
    // The id fills %1 first and the inner markup %2 last, so any "%n" inside the markup is left
    // untouched.
    return QString::fromLatin1(kHighlightAnchor).arg(hlId).arg(innerHtml);
}

QString RichText::highlightHtml(qint64 hlId, const QString& plain)
{
    // U+2028, U+2029 and '\n' each become "<br/>" after escaping, so the plain text keeps its line
    // breaks.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\x{2028}\\x{2029}\\n]"));
    return wrapHighlight(hlId, escape(plain).replace(lineBreaks, QStringLiteral("<br/>")));
}

QString RichText::highlightText(const QString& plain)
{
    QString text = plain;
    // Qt's line and paragraph separators become '\n'; no other change.
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'))
        .replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

bool RichText::containsHighlight(const QString& html)
{
    // Any href="#hl<digits>" counts, in any case and with blanks around '='.
    static const QRegularExpression href(QStringLiteral("href\\s*=\\s*\"#hl\\d+\""),
                                         QRegularExpression::CaseInsensitiveOption);
    return href.match(html).hasMatch();
}

qint64 RichText::highlightIdOfLink(const QString& link)
{
    // Example: "#hl42" gives 42; "#hl", "#hl4x" or "x#hl4" give 0, which also stands for no
    // highlight.
    static const QRegularExpression re(QStringLiteral("^#hl(\\d+)$"));
    const QRegularExpressionMatch m = re.match(link);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

QString RichText::unwrapHighlight(const QString& html, qint64 hlId)
{
    // Minimal matching ends each anchor at its first "</a>", so neighbouring anchors with the same
    // id are unwrapped one by one.
    QRegExp anchor(QStringLiteral("<a[^<>]*href=\"#hl%1\"[^<>]*>(.+)</a>").arg(hlId), Qt::CaseInsensitive);
    anchor.setMinimal(true);
    QString out;
    int pos = 0;
    for (int at = anchor.indexIn(html, pos); at >= 0; at = anchor.indexIn(html, pos)) {
        out += html.mid(pos, at - pos);
        // The anchor's content becomes plain text and is escaped again, so markup inside the
        // highlight is lost.
        QString inner = BaseUtil::html2text(anchor.cap(1));
        inner.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        out += inner;
        pos = at + anchor.matchedLength();
    }
    out += html.mid(pos);
    // Runs of CR/LF anywhere in the result, not just in the unwrapped parts, each become one
    // "<br/>".
    out.replace(QRegExp(QStringLiteral("[\\r\\n]+")), QStringLiteral("<br/>"));
    return out;
}

QSizeF RichText::shownSize(const QSize& size)
{
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return QSizeF();
    // Fits kShownSide on the long side, never enlarging; a zero or negative side gives an invalid
    // size. Example: 4000x1000 gets width min(4000, kShownSide) and a quarter of that as height.
    const double mw = qMin(w, double(kShownSide)), mh = qMin(h, double(kShownSide));
    if (w > h)
        return QSizeF(mw, mw * h / w);
    return QSizeF(mh * w / h, mh);
}

QString RichText::pictureHtml(const QString& relPath, int width, int height)
{
    const QSizeF s = shownSize(QSize(width, height));
    return QString::fromLatin1(kPictureLink)
        .arg(relPath, relPath, QString::number(s.width(), 'g', QLocale::FloatingPointShortest),
             QString::number(s.height(), 'g', QLocale::FloatingPointShortest));
}

bool RichText::isProjectPicture(const QString& projectDir, const QString& relPath)
{
    // The form check comes first, so fileInImages only sees a relative address without "..".
    if (!relativeInside(relPath))
        return false;
    return !BaseUtil::fileInImages(projectDir, QUrl(compact(relPath)).path(QUrl::FullyDecoded)).isEmpty();
}

QString RichText::sanitize(const QString& html, const QString& projectDir)
{
    // Links pass as far as filter allows; a picture stays when, without a project folder, its
    // address is relative and inside by form, or, with one, it names a file found among the
    // project's images.
    return filter(html, [&projectDir](const QString& url, bool isPicture) {
        Mapped m;
        m.url = url;
        if (isPicture)
            m.keep = projectDir.isEmpty() ? relativeInside(url) : isProjectPicture(projectDir, url);
        return m;
    });
}

QString RichText::forDisplay(const QString& html, const QString& projectDir)
{
    // Links pass; pictures must be project pictures, and those over kMaxShownPixels are shown
    // through a PNG thumbnail, or dropped when none can be written.
    return filter(html, [&projectDir](const QString& url, bool isPicture) {
        Mapped m;
        m.url = url;
        if (!isPicture)
            return m;
        m.keep = isProjectPicture(projectDir, url);
        if (!m.keep)
            return m;
        const QString path = QDir(projectDir).absoluteFilePath(QUrl(compact(url)).path(QUrl::FullyDecoded));
        const QSize size = QImageReader(path).size();
        if (qint64(size.width()) * size.height() <= kMaxShownPixels)
            return m;
        // Example: "images/a.jpg" is shown as "images/.thumbs/a.jpg.png", which fromDisplay turns
        // back into "images/a.jpg".
        const QString thumbRel = QLatin1String(kThumbDir) + QFileInfo(path).fileName() + QStringLiteral(".png");
        if (writeThumb(path, QDir(projectDir).absoluteFilePath(thumbRel)))
            m.url = thumbRel;
        else
            m.keep = false;
        return m;
    });
}

QString RichText::fromDisplay(const QString& html)
{
    static const QRegularExpression thumb(QStringLiteral("images/\\.thumbs/([^\"'<>/]+)\\.png"));
    // Text without the thumbnail folder returns unchanged without running the regex.
    if (!html.contains(QLatin1String(kThumbDir)))
        return html;
    QString out = html;
    return out.replace(thumb, QStringLiteral("images/\\1"));
}

namespace {

// A local file inside the project's own "images" folder as the address the project stores
// ("images/..."); "" for any other file.
QString storedAddressOf(const QString& projectDir, const QString& localPath)
{
    // Both sides are canonical, so symlinks and ".." are resolved before the prefix test. Example:
    // project "/p" and "/p/images/x/a.png" give "images/x/a.png"; "/p/imagesX/a.png" fails thanks
    // to the added '/'.
    const QString images = QFileInfo(QDir(projectDir).absoluteFilePath(QStringLiteral("images"))).canonicalFilePath();
    const QString target = QFileInfo(localPath).canonicalFilePath();
    if (images.isEmpty() || target.isEmpty() || !target.startsWith(images + QLatin1Char('/')) ||
        !QFileInfo(target).isFile())
        return QString();
    return QStringLiteral("images/") + target.mid(images.size() + 1);
}

// Markup with the addresses of its pictures and links (double-quoted, as this program and Qt
// write them) passed through `map`; an address `map` gives back empty stays as it was.
QString mapAddresses(const QString& html, const std::function<QString(const QString&)>& map)
{
    // Only double-quoted src or href inside img or a tags are touched; single-quoted or unquoted
    // ones pass unchanged.
    static const QRegularExpression tag(QStringLiteral("<(?:img|a)\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(QStringLiteral("(\\s(?:src|href)\\s*=\\s*)\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    int done = 0;
    QRegularExpressionMatchIterator tags = tag.globalMatch(html);
    while (tags.hasNext()) {
        const QRegularExpressionMatch t = tags.next();
        out += html.midRef(done, t.capturedStart() - done);
        const QString element = t.captured();
        int at = 0;
        QRegularExpressionMatchIterator attrs = attr.globalMatch(element);
        while (attrs.hasNext()) {
            const QRegularExpressionMatch a = attrs.next();
            out += element.midRef(at, a.capturedStart() - at);
            QString value;
            // The value is decoded before mapping and the result escaped, so "a&amp;b.png" is
            // mapped as "a&b.png" and written back as "a&amp;b.png"; an undecodable value stays as
            // it was.
            const QString mapped = decodeRefs(a.captured(2), &value) ? map(value) : QString();
            out += mapped.isEmpty() ? a.captured()
                                    : a.captured(1) + QLatin1Char('"') + RichText::escape(mapped) + QLatin1Char('"');
            at = a.capturedEnd();
        }
        out += element.midRef(at);
        done = t.capturedEnd();
    }
    return out + html.midRef(done);
}

// Copied markup with the project's own pictures (and links to them) at their full file
// addresses, which a paste into another project, or another program, can read.
QString withFileAddresses(const QString& html, const QString& projectDir)
{
    return mapAddresses(html, [&projectDir](const QString& v) {
        // Addresses of anything but the project's own pictures map to "", which leaves them as
        // written.
        const QString path = RichText::isProjectPicture(projectDir, v)
                                 ? BaseUtil::fileInImages(projectDir, QUrl(compact(v)).path(QUrl::FullyDecoded))
                                 : QString();
        return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    });
}

// Pasted markup with full file addresses of the project's own pictures back at the addresses
// the project stores, so that a copy from its own bubbles links them again instead of copying.
QString withStoredAddresses(const QString& html, const QString& projectDir)
{
    return mapAddresses(html, [&projectDir](const QString& v) {
        const QString u = compact(v);
        // Only file URLs are looked at; all else maps to "" and stays.
        return schemeOf(u) == QLatin1String("file") ? storedAddressOf(projectDir, QUrl(u).toLocalFile()) : QString();
    });
}

} // namespace

bool RichText::copy(QQuickTextDocument* doc, int selStart, int selEnd, const QString& projectUrl)
{
    const QTextCursor cursor = BaseUtil::rangeCursor(doc ? doc->textDocument() : nullptr, selStart, selEnd);
    // No document, an invalid range or an empty selection leaves the clipboard untouched.
    if (cursor.isNull() || !cursor.hasSelection())
        return false;
    const QTextDocumentFragment part = cursor.selection();
    QString text = part.toPlainText();
    // The object replacement characters that stand for pictures are left out of the plain text,
    // and separators become '\n'.
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'))
        .replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    auto* mime = new QMimeData;
    // Thumbnail addresses first become the pictures' stored addresses, then those become file
    // URLs; in the other order the thumbnail file would be exported instead of the picture.
    mime->setHtml(withFileAddresses(fromDisplay(part.toHtml("utf-8")), QUrl(projectUrl).toLocalFile()));
    mime->setText(text);
    // The clipboard takes ownership of mime.
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

QString RichText::pasteHtml(const QString& html, const QString& projectDir)
{
    // Each source file is copied once per paste; a later reference reuses its stored path and
    // size, and a failed copy is remembered as an empty path so it isn't tried again.
    QHash<QString, QPair<QString, QSize>> copied; // local file -> stored path and size
    const QDir project(projectDir);
    // withStoredAddresses runs first, so file URLs into this project's images come back as stored
    // addresses and are kept below instead of copied.
    return filter(withStoredAddresses(html, projectDir), [&](const QString& url, bool isPicture) {
        Mapped m;
        m.url = url;
        const QString u = compact(url);
        const QString scheme = schemeOf(u);
        if (!isPicture) {
            // A pasted highlight belongs to another segment.
            if (highlightIdOfLink(u) != 0)
                m.keep = false;
            else if (scheme == QLatin1String("file") || (scheme.isEmpty() && !relativeInside(u)))
                m.keep = false;
            return m;
        }
        // Already a picture of this project: kept as it is.
        if (scheme.isEmpty() && relativeInside(u) && isProjectPicture(projectDir, u))
            return m;
        QString local;
        if (scheme == QLatin1String("file"))
            local = QUrl(u).toLocalFile();
        else if (scheme.isEmpty() && !u.startsWith(QLatin1String("//")))
            local = project.absoluteFilePath(QUrl(u).path(QUrl::FullyDecoded));
        const QString canonical = local.isEmpty() ? QString() : QFileInfo(local).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) {
            m.keep = false;
            return m;
        }
        auto it = copied.find(canonical);
        if (it == copied.end()) {
            const QString rel = newPictureName(QFileInfo(canonical).suffix().toLower());
            const QSize size = BaseUtil::saveImg(QUrl::fromLocalFile(canonical).toString(),
                                                 QUrl::fromLocalFile(project.absoluteFilePath(rel)).toString());
            // An empty size from saveImg means the copy failed, and the picture is dropped.
            it = copied.insert(canonical, qMakePair(size.isEmpty() ? QString() : rel, size));
        }
        m.keep = !it->first.isEmpty();
        m.url = it->first;
        // The shown size is written only if the pasted tag kept no width or height.
        m.size = shownSize(it->second);
        return m;
    });
}

namespace {

// Local files as pictures to copy; anything else as nothing.
QString filesAsPictures(const QList<QUrl>& urls)
{
    QString pictures;
    for (const QUrl& u : urls)
        if (u.isLocalFile())
            pictures += QStringLiteral("<img src=\"%1\"/>").arg(RichText::escape(u.toString()));
    return pictures;
}

} // namespace

bool RichText::insertFiltered(QTextDocument* text, int selStart, int selEnd, const QString& html)
{
    QTextCursor cursor = BaseUtil::rangeCursor(text, selStart, selEnd);
    // An empty insertion still goes ahead when something is selected, so the selection is replaced
    // by nothing.
    if (cursor.isNull() || (html.isEmpty() && !cursor.hasSelection()))
        return false;
    // Set on every insert, so links inserted here show without underline.
    text->setDefaultStyleSheet(QStringLiteral("a {text-decoration:none;}"));
    cursor.insertHtml(html);
    return true;
}

bool RichText::paste(QQuickTextDocument* doc, int selStart, int selEnd, const QString& projectUrl, bool selection)
{
    QTextDocument* text = doc ? doc->textDocument() : nullptr;
    const QMimeData* mime =
        QGuiApplication::clipboard()->mimeData(selection ? QClipboard::Selection : QClipboard::Clipboard);
    if (!text || !mime)
        return false;
    const QString projectDir = QUrl(projectUrl).toLocalFile();
    // HTML, then a raw image, each decide alone once present; file URLs count only when at least
    // one is local; plain text comes last.
    if (mime->hasHtml())
        return insertFiltered(text, selStart, selEnd, pasteHtml(mime->html(), projectDir));
    if (mime->hasImage()) {
        // A raw image is always stored as a new ".jpg"; an empty returned size means it wasn't
        // stored and nothing is inserted.
        const QString rel = newPictureName(QStringLiteral("jpg"));
        const QSize size = BaseUtil::storeImage(qvariant_cast<QImage>(mime->imageData()),
                                                QUrl::fromLocalFile(QDir(projectDir).absoluteFilePath(rel)).toString());
        return !size.isEmpty() && insertFiltered(text, selStart, selEnd, pictureHtml(rel, size.width(), size.height()));
    }
    // A picture file copied in a file manager.
    const QString pictures = mime->hasUrls() ? filesAsPictures(mime->urls()) : QString();
    if (!pictures.isEmpty())
        return insertFiltered(text, selStart, selEnd, pasteHtml(pictures, projectDir));
    // Plain text keeps its blanks: inserted as text, never read as markup.
    QTextCursor cursor = BaseUtil::rangeCursor(text, selStart, selEnd);
    if (!mime->hasText() || cursor.isNull())
        return false;
    cursor.insertText(mime->text());
    return true;
}

bool RichText::insertDropped(QQuickTextDocument* doc, int pos, const QString& html, const QStringList& urls,
                             const QString& text, const QString& projectUrl)
{
    QList<QUrl> files;
    for (const QString& u : urls)
        files << QUrl(u);
    // Dropped HTML wins, else the local files among urls as pictures, both filtered like a paste;
    // plain text is inserted only when neither yields anything.
    const QString source = html.isEmpty() ? filesAsPictures(files) : html;
    QTextDocument* document = doc ? doc->textDocument() : nullptr;
    if (!source.isEmpty())
        return insertFiltered(document, pos, pos, pasteHtml(source, QUrl(projectUrl).toLocalFile()));
    QTextCursor cursor = BaseUtil::rangeCursor(document, pos, pos);
    if (text.isEmpty() || cursor.isNull())
        return false;
    cursor.insertText(text);
    return true;
}
