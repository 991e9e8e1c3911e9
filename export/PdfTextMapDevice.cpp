#include "export/PdfTextMapDevice.h"

#include "export/PdfContentPacker.h"
#include "foundation/syserror.h"

#include <QDir>
#include <QFontDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Code points below the unified ideographs whose glyphs CJK fonts share with an ideograph.
bool isRadicalLike(uint uc)
{
    return (uc >= 0x2E80 && uc <= 0x2FDF) || (uc >= 0x3190 && uc <= 0x319F) || (uc >= 0x31C0 && uc <= 0x31EF);
}

QByteArray hex4(uint v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

// ---- fonts ----

// What a PDF's /BaseFont keeps of a PostScript name.
QByteArray nameKey(QByteArray name)
{
    name.replace(' ', "");
    return name;
}

// The PostScript name (name ID 6) from a font's naming table.
QByteArray postscriptName(const QRawFont& font)
{
    const QByteArray t = font.fontTable("name");
    auto u16 = [&](int at) { return at + 2 <= t.size() ? (quint8(t[at]) << 8) | quint8(t[at + 1]) : -1; };
    const int count = u16(2);
    const int strings = u16(4);
    for (int i = 0; i < count; ++i) {
        const int r = 6 + 12 * i;
        const int platform = u16(r);
        const int id = u16(r + 6);
        const int len = u16(r + 8);
        const int off = strings + u16(r + 10);
        if (id != 6 || len < 0 || off + len > t.size())
            continue;
        QByteArray out;
        if (platform == 3 || platform == 0) {
            for (int k = 0; k + 1 < len; k += 2)
                out += char(u16(off + k) & 0x7F);
        } else if (platform == 1) {
            out = t.mid(off, len);
        }
        if (!out.isEmpty())
            return nameKey(out);
    }
    return QByteArray();
}

// The radicals that share a glyph with an ideograph, per font that a PDF names, from the installed
// CJK fonts; empty for a font that is not installed.
QHash<uint, uint> ideographsOfFont(const QByteArray& baseFont)
{
    static QMutex lock;
    static QHash<QByteArray, QPair<QString, QString>> faces; // name -> family, style
    static bool indexed = false;
    static QHash<QByteArray, QHash<uint, uint>> tables;
    QMutexLocker locker(&lock);
    const QByteArray key = nameKey(baseFont);
    const auto known = tables.constFind(key);
    if (known != tables.constEnd())
        return *known;
    QFontDatabase db;
    if (!indexed) {
        indexed = true;
        QStringList families;
        for (QFontDatabase::WritingSystem ws : {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese,
                                                QFontDatabase::Japanese, QFontDatabase::Korean})
            families += db.families(ws);
        families.removeDuplicates();
        for (const QString& family : families)
            for (const QString& style : db.styles(family)) {
                const QRawFont font = QRawFont::fromFont(db.font(family, style, 12));
                const QByteArray name = font.isValid() ? postscriptName(font) : QByteArray();
                if (!name.isEmpty() && !faces.contains(name))
                    faces.insert(name, {family, style});
            }
    }
    QHash<uint, uint> table;
    const auto face = faces.constFind(key);
    if (face != faces.constEnd())
        table = PdfTextMapDevice::sharedIdeographs(QRawFont::fromFont(db.font(face->first, face->second, 12)));
    tables.insert(key, table);
    return table;
}

// ---- the file's structure ----

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool at(const char* d, qint64 n, qint64 pos, const QByteArray& lit)
{
    return pos >= 0 && pos + lit.size() <= n && std::memcmp(d + pos, lit.constData(), size_t(lit.size())) == 0;
}

// The decimal number at `*pos` (at most 18 digits), moving past it; -1 when there is none.
qint64 number(const char* d, qint64 n, qint64* pos)
{
    qint64 v = 0;
    const qint64 from = *pos;
    while (*pos < n && isDigit(d[*pos]) && *pos - from < 18)
        v = v * 10 + (d[(*pos)++] - '0');
    return *pos == from ? -1 : v;
}

// The cross-reference table that the file's last "startxref" points at: one section of
// fixed-width entries, as the writer makes it.
struct Table
{
    qint64 xrefAt = 0;
    qint64 entriesAt = 0;
    qint64 count = 0;
    qint64 startNumAt = 0; // the digits of startxref's number
    qint64 startNumEnd = 0;
};

constexpr int kEntry = 20;

bool readTable(const char* d, qint64 n, Table* t)
{
    const QByteArray startxref("startxref");
    qint64 sx = -1;
    for (qint64 i = n - startxref.size(); i >= 0 && i >= n - 1024; --i)
        if (at(d, n, i, startxref)) {
            sx = i;
            break;
        }
    if (sx < 0)
        return false;
    qint64 p = sx + startxref.size();
    while (p < n && isSpace(d[p]))
        ++p;
    t->startNumAt = p;
    t->xrefAt = number(d, n, &p);
    t->startNumEnd = p;
    while (p < n && isSpace(d[p]))
        ++p;
    if (t->xrefAt <= 0 || t->xrefAt >= sx || !at(d, n, p, "%%EOF"))
        return false;
    for (p += 5; p < n; ++p)
        if (!isSpace(d[p]))
            return false; // something after the end: not a file this writer made
    p = t->xrefAt;
    if (!at(d, n, p, "xref\n"))
        return false;
    p += 5;
    if (number(d, n, &p) != 0 || !at(d, n, p, " "))
        return false;
    ++p;
    t->count = number(d, n, &p);
    while (p < n && d[p] == ' ')
        ++p;
    if (t->count <= 0 || !at(d, n, p, "\n"))
        return false;
    t->entriesAt = p + 1;
    const qint64 end = t->entriesAt + t->count * kEntry;
    return end <= sx && at(d, n, end, "trailer");
}

// The offset of entry `i` ("0000012345 00000 n \n"), -1 for a free one, -2 for a malformed one.
qint64 entryOffset(const char* d, const Table& t, qint64 i)
{
    const char* e = d + t.entriesAt + i * kEntry;
    qint64 v = 0;
    for (int k = 0; k < 10; ++k) {
        if (!isDigit(e[k]))
            return -2;
        v = v * 10 + (e[k] - '0');
    }
    for (int k = 11; k < 16; ++k)
        if (!isDigit(e[k]))
            return -2;
    if (e[10] != ' ' || e[16] != ' ' || !isSpace(e[18]) || !isSpace(e[19]))
        return -2;
    return e[17] == 'n' ? v : e[17] == 'f' ? -1 : -2;
}

struct Object
{
    qint64 at;
    qint64 end;
    qint64 num;
};

// The object's number and " 0 obj\n", then `rest`; the position after that, or -1.
qint64 headed(const char* d, const Object& o, const QByteArray& rest)
{
    const QByteArray head = QByteArray::number(o.num) + " 0 obj\n" + rest;
    return at(d, o.end, o.at, head) ? o.at + head.size() : -1;
}

bool endsWith(const char* d, const Object& o, qint64 from, const QByteArray& lit)
{
    return o.end - from >= lit.size() && at(d, o.end, o.end - lit.size(), lit);
}

const QByteArray kStreamTail = QByteArrayLiteral("\nendstream\nendobj\n");

// A page's content: compressed, its length in an object of its own ("<<\n/Length 9 0 R ...").
// The body's offset and the length object's number, or -1.
qint64 contentBody(const char* d, const Object& o, qint64* lengthObj)
{
    qint64 p = headed(d, o, "<<\n/Length ");
    if (p < 0)
        return -1;
    *lengthObj = number(d, o.end, &p);
    const QByteArray flate(" 0 R\n/Filter /FlateDecode\n>>\nstream\n");
    if (*lengthObj < 0 || !at(d, o.end, p, flate) || !endsWith(d, o, p + flate.size(), kStreamTail))
        return -1;
    return p + flate.size();
}

// A ToUnicode map ("<< /Length 427 >>\nstream\n/CIDInit ..."): the body's offset and length, or -1.
qint64 mapBody(const char* d, const Object& o, qint64* length)
{
    qint64 p = headed(d, o, "<< /Length ");
    if (p < 0)
        return -1;
    *length = number(d, o.end, &p);
    const QByteArray stream(" >>\nstream\n");
    if (*length < 0 || !at(d, o.end, p, stream) || !at(d, o.end, p + stream.size(), "/CIDInit /ProcSet findresource begin\n"))
        return -1;
    const qint64 body = p + stream.size();
    const qint64 rest = o.end - body - *length;
    if (rest == kStreamTail.size() - 1 ? !endsWith(d, o, body, kStreamTail.mid(1))
                                       : rest != kStreamTail.size() || !endsWith(d, o, body, kStreamTail))
        return -1;
    return body;
}

// A composite font ("<< /Type /Font\n/Subtype /Type0\n/BaseFont /Name ... /ToUnicode 23 0 R>>"):
// its map's object number, or -1.
qint64 fontMap(const char* d, const Object& o, QByteArray* baseFont)
{
    const qint64 p = headed(d, o, "<< /Type /Font\n/Subtype /Type0\n/BaseFont /");
    if (p < 0)
        return -1;
    const char* nl = static_cast<const char*>(std::memchr(d + p, '\n', size_t(o.end - p)));
    if (!nl)
        return -1;
    *baseFont = QByteArray(d + p, int(nl - (d + p)));
    // A font dictionary holds no strings: its keys are where the writer put them.
    const QByteArray key("\n/ToUnicode ");
    const QByteArray span = QByteArray::fromRawData(nl, int(std::min<qint64>(o.end - (nl - d), 4096)));
    const int k = span.indexOf(key);
    if (k < 0)
        return -1;
    qint64 q = (nl - d) + k + key.size();
    return number(d, o.end, &q);
}

} // namespace

PdfTextMapDevice::PdfTextMapDevice(QIODevice* target)
    : m_target(target)
    , m_spool(std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("pdf-XXXXXX"))))
    , m_packer(std::make_unique<PdfContentPacker>())
{
    errno = 0;
    if (!m_spool->open())
        fail(errno);
    QIODevice::open(QIODevice::WriteOnly);
}

// A device dropped without close() is a document cut short: nothing of it goes to the target.
PdfTextMapDevice::~PdfTextMapDevice() = default;

QHash<uint, uint> PdfTextMapDevice::sharedIdeographs(const QRawFont& font)
{
    QHash<uint, uint> map;
    if (!font.isValid())
        return map;
    auto glyphs = [&](uint from, uint to) {
        QVector<QChar> chars;
        for (uint uc = from; uc <= to; ++uc)
            chars << QChar(ushort(uc));
        QVector<quint32> g(chars.size());
        int n = g.size();
        if (!font.glyphIndexesForChars(chars.constData(), chars.size(), g.data(), &n) || n != chars.size())
            g.fill(0);
        return g;
    };
    // The lowest ideograph drawn with each glyph: extension A, then the unified block.
    QHash<quint32, uint> byGlyph;
    for (const auto& block : {qMakePair(0x3400u, 0x4DBFu), qMakePair(0x4E00u, 0x9FFFu)}) {
        const QVector<quint32> g = glyphs(block.first, block.second);
        for (int i = 0; i < g.size(); ++i)
            if (g[i] != 0 && !byGlyph.contains(g[i]))
                byGlyph.insert(g[i], block.first + uint(i));
    }
    const QVector<quint32> g = glyphs(0x2E80, 0x31EF);
    for (int i = 0; i < g.size(); ++i) {
        const uint uc = 0x2E80 + uint(i);
        const auto id = byGlyph.constFind(g[i]);
        if (isRadicalLike(uc) && g[i] != 0 && id != byGlyph.constEnd())
            map.insert(uc, *id);
    }
    return map;
}

QByteArray PdfTextMapDevice::mendMap(const QByteArray& cmap, const QHash<uint, uint>& ideographs)
{
    if (ideographs.isEmpty())
        return cmap;
    // Each range "<from> <to> <first>" or "<from> <to> [<u1> <u2> ...]" becomes a list
    // wherever one of its code points is a radical.
    static const QRegularExpression range(QStringLiteral("^<([0-9A-F]{4})> <([0-9A-F]{4})> (.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression value(QStringLiteral("<([0-9A-F]+)>"), QRegularExpression::CaseInsensitiveOption);
    QList<QByteArray> lines = cmap.split('\n');
    for (QByteArray& line : lines) {
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        const uint from = m.captured(1).toUInt(nullptr, 16);
        const uint to = m.captured(2).toUInt(nullptr, 16);
        const QString rest = m.captured(3);
        QStringList values;
        for (auto it = value.globalMatch(rest); it.hasNext();)
            values << it.next().captured(1);
        if (values.isEmpty() || to < from)
            continue;
        const bool list = rest.startsWith(QLatin1Char('['));
        if (!list) {
            // Consecutive glyphs, consecutive code points (single BMP values only).
            if (values.at(0).size() != 4)
                continue;
            const uint first = values.at(0).toUInt(nullptr, 16);
            values.clear();
            for (uint i = 0; i <= to - from; ++i)
                values << QString::fromLatin1(hex4(first + i));
        }
        bool changed = false;
        for (QString& v : values) {
            if (v.size() != 4)
                continue;
            const uint uc = v.toUInt(nullptr, 16);
            const uint id = ideographs.value(uc, uc);
            if (id != uc) {
                v = QString::fromLatin1(hex4(id));
                changed = true;
            }
        }
        if (!changed)
            continue;
        QByteArray out = '<' + m.captured(1).toLatin1() + "> <" + m.captured(2).toLatin1() + "> [";
        for (const QString& v : values)
            out += '<' + v.toLatin1() + "> ";
        out += ']';
        line = out;
    }
    return lines.join('\n');
}

qint64 PdfTextMapDevice::writeData(const char* data, qint64 len)
{
    if (hasFailed())
        return -1;
    errno = 0;
    if (m_spool->write(data, len) != len) {
        fail(errno);
        return -1;
    }
    return len;
}

void PdfTextMapDevice::close()
{
    if (!isOpen())
        return;
    errno = 0;
    if (!hasFailed() && !m_spool->flush())
        fail(errno);
    const qint64 n = hasFailed() ? 0 : m_spool->size();
    if (n > 0) {
        if (uchar* map = m_spool->map(0, n)) {
            rewrite(reinterpret_cast<const char*>(map), n);
            m_spool->unmap(map);
        } else if (m_spool->seek(0)) {
            // Not mapped: the bytes as Qt wrote them.
            QByteArray chunk;
            while (!hasFailed() && !(chunk = m_spool->read(1 << 20)).isEmpty())
                put(chunk);
            if (!hasFailed() && m_spool->pos() != n)
                fail(errno ? errno : EIO);
        } else {
            fail(errno ? errno : EIO);
        }
    }
    m_spool.reset();
    QIODevice::close();
}

bool PdfTextMapDevice::fail(int err)
{
    if (m_err.isEmpty())
        m_err = syserror::text(err ? err : EIO);
    return false;
}

bool PdfTextMapDevice::put(const char* data, qint64 len)
{
    qint64 done = 0;
    while (done < len && !hasFailed()) {
        errno = 0;
        const qint64 w = m_target->write(data + done, len - done);
        if (w <= 0) {
            // A target that sets no errno (not a file) says why itself.
            const int err = errno;
            if (err == 0 && m_err.isEmpty() && !m_target->errorString().isEmpty())
                m_err = m_target->errorString();
            return fail(err);
        }
        done += w;
    }
    return !hasFailed();
}

bool PdfTextMapDevice::rewrite(const char* d, qint64 n)
{
    // Offsets are written with ten digits; what is mended grows the file by far less than that.
    Table t;
    if (n >= 4000000000LL || !readTable(d, n, &t) || t.count > 50000000)
        return put(d, n);
    QVector<Object> objects;
    QHash<qint64, int> byNum; // object number -> index in `objects`, once sorted
    for (qint64 i = 0; i < t.count; ++i) {
        const qint64 off = entryOffset(d, t, i);
        if (off == -1)
            continue;
        Object o{off, 0, i};
        if (off < 0 || off >= t.xrefAt || headed(d, {off, t.xrefAt, i}, QByteArray()) < 0)
            return put(d, n); // the table does not point at its objects: not ours to change
        objects << o;
    }
    if (objects.isEmpty())
        return put(d, n);
    std::sort(objects.begin(), objects.end(), [](const Object& a, const Object& b) { return a.at < b.at; });
    for (int k = 0; k < objects.size(); ++k) {
        if (k > 0 && objects[k].at == objects[k - 1].at)
            return put(d, n);
        objects[k].end = k + 1 < objects.size() ? objects[k + 1].at : t.xrefAt;
        byNum.insert(objects[k].num, k);
    }

    // Which font each map belongs to.
    QHash<qint64, QByteArray> mapFont;
    for (const Object& o : objects) {
        QByteArray name;
        const qint64 map = fontMap(d, o, &name);
        if (map >= 0)
            mapFont.insert(map, name);
    }

    QHash<qint64, qint64> lengths; // length object -> the packed stream's length
    QVector<qint64> moved(int(t.count), 0);
    qint64 delta = 0; // bytes added before the current position
    qint64 copyFrom = 0;
    auto replace = [&](const Object& o, const QByteArray& bytes) {
        if (!put(d + copyFrom, o.at - copyFrom) || !put(bytes))
            return false;
        delta += bytes.size() - (o.end - o.at);
        copyFrom = o.end;
        return true;
    };
    for (const Object& o : objects) {
        moved[int(o.num)] = o.at + delta;
        QByteArray out;
        qint64 ref = -1;
        qint64 len = -1;
        if (lengths.contains(o.num)) {
            out = QByteArray::number(o.num) + " 0 obj\n" + QByteArray::number(lengths.value(o.num)) + "\nendobj\n";
        } else if (const qint64 body = contentBody(d, o, &ref); body >= 0) {
            // Packed only with its length object, whole, still to come and naming this length.
            const qint64 size = o.end - kStreamTail.size() - body;
            const auto lk = byNum.constFind(ref);
            bool ok = lk != byNum.constEnd() && objects[*lk].at > o.at && !lengths.contains(ref) && size < INT_MAX / 4;
            if (ok) {
                const Object& l = objects[*lk];
                qint64 p = headed(d, l, QByteArray());
                ok = p >= 0 && number(d, l.end, &p) == size && p == l.end - 8 && at(d, l.end, p, "\nendobj\n");
            }
            const QByteArray packed =
                ok ? m_packer->packFlate(QByteArray::fromRawData(d + body, int(size))) : QByteArray();
            if (!packed.isEmpty()) {
                lengths.insert(ref, packed.size());
                out = QByteArray(d + o.at, int(body - o.at)) + packed + kStreamTail;
            }
        } else if (const qint64 mbody = mapBody(d, o, &len); mbody >= 0 && mapFont.contains(o.num) && len < INT_MAX / 4) {
            const QByteArray cmap = QByteArray::fromRawData(d + mbody, int(len));
            const QByteArray mended = mendMap(cmap, ideographsOfFont(mapFont.value(o.num)));
            if (mended != cmap)
                out = QByteArray::number(o.num) + " 0 obj\n<< /Length " + QByteArray::number(mended.size()) +
                      " >>\nstream\n" + mended + QByteArray(d + mbody + len, int(o.end - mbody - len));
        }
        if (!out.isNull() && !replace(o, out))
            return false;
    }
    if (delta == 0 && copyFrom == 0)
        return put(d, n); // nothing changed

    // The table with the moved offsets, and where it now starts.
    if (!put(d + copyFrom, t.entriesAt - copyFrom))
        return false;
    QByteArray entries(d + t.entriesAt, int(t.count * kEntry));
    for (const Object& o : objects) {
        const QByteArray digits = QByteArray::number(moved[int(o.num)]).rightJustified(10, '0');
        std::memcpy(entries.data() + o.num * kEntry, digits.constData(), 10);
    }
    const qint64 afterEntries = t.entriesAt + t.count * kEntry;
    return put(entries) && put(d + afterEntries, t.startNumAt - afterEntries) &&
           put(QByteArray::number(t.xrefAt + delta)) && put(d + t.startNumEnd, n - t.startNumEnd);
}
