#include "export/PdfTextMapDevice.h"

#include "export/PdfContentPacker.h"
#include "export/PrintPageCore.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QByteArray kMapStart = QByteArrayLiteral("stream\n/CIDInit /ProcSet findresource begin\n");
const QByteArray kLength = QByteArrayLiteral("<< /Length ");
const QByteArray kEndStream = QByteArrayLiteral("endstream");
const QByteArray kXref = QByteArrayLiteral("\nxref\n0 ");
const QByteArray kEof = QByteArrayLiteral("%%EOF");
// A page's content: compressed, with its length in an object written after it.
const QByteArray kContentLength = QByteArrayLiteral("<<\n/Length ");
const QByteArray kFlateStream = QByteArrayLiteral(" 0 R\n/Filter /FlateDecode\n>>\nstream\n");
const QByteArray kStreamEnd = QByteArrayLiteral("\nendstream\nendobj\n");
const QByteArray kEndObj = QByteArrayLiteral("\nendobj\n");

// Code points below the unified ideographs whose glyphs CJK fonts share with an ideograph.
bool isRadicalLike(uint uc)
{
    return (uc >= 0x2E80 && uc <= 0x2FDF) || (uc >= 0x3190 && uc <= 0x319F) || (uc >= 0x31C0 && uc <= 0x31EF);
}

QHash<uint, uint> buildIdeographs()
{
    QHash<uint, uint> map;
    // By the glyph a code point shares with an ideograph in the CJK font the pages use: that
    // is what loses the ideograph. A code point with a glyph of its own keeps it.
    const QRawFont font = QRawFont::fromFont(defTextFont(), QFontDatabase::SimplifiedChinese);
    if (font.isValid()) {
        QHash<quint32, uint> byGlyph;
        for (uint uc = 0x4E00; uc <= 0x9FFF; ++uc) {
            const QChar ch{ushort(uc)};
            quint32 g = 0;
            int n = 1;
            if (font.glyphIndexesForChars(&ch, 1, &g, &n) && g != 0 && !byGlyph.contains(g))
                byGlyph.insert(g, uc);
        }
        for (uint uc = 0x2E80; uc <= 0x31EF; ++uc) {
            const QChar ch{ushort(uc)};
            quint32 g = 0;
            int n = 1;
            if (isRadicalLike(uc) && font.glyphIndexesForChars(&ch, 1, &g, &n) && byGlyph.contains(g))
                map.insert(uc, byGlyph.value(g));
        }
    }
    // Without such a font, the radicals' compatibility forms.
    for (uint uc = 0x2E80; uc <= 0x2FDF; ++uc) {
        const QString s = QString::fromUcs4(&uc, 1).normalized(QString::NormalizationForm_KC);
        if (!map.contains(uc) && s.size() == 1 && s.at(0).unicode() >= 0x3400)
            map.insert(uc, s.at(0).unicode());
    }
    return map;
}

QByteArray hex4(uint v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

} // namespace

PdfTextMapDevice::PdfTextMapDevice(QIODevice* target)
    : m_target(target)
    , m_packer(std::make_unique<PdfContentPacker>())
{
    QIODevice::open(QIODevice::WriteOnly);
}

PdfTextMapDevice::~PdfTextMapDevice()
{
    if (isOpen())
        close();
}

uint PdfTextMapDevice::ideographFor(uint uc)
{
    if (!isRadicalLike(uc))
        return uc;
    static const QHash<uint, uint> map = buildIdeographs();
    return map.value(uc, uc);
}

QByteArray PdfTextMapDevice::mendMap(const QByteArray& cmap)
{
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
            const uint id = ideographFor(uc);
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
    if (m_failed)
        return -1;
    m_pending.append(data, int(len));
    return process(false) ? len : -1;
}

void PdfTextMapDevice::close()
{
    process(true);
    QIODevice::close();
}

bool PdfTextMapDevice::put(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (m_target->write(bytes) != bytes.size())
        m_failed = true;
    return !m_failed;
}

qint64 PdfTextMapDevice::shifted(qint64 offset) const
{
    auto it = std::upper_bound(m_shifts.begin(), m_shifts.end(), offset,
                               [](qint64 v, const QPair<qint64, qint64>& s) { return v < s.first; });
    return it == m_shifts.begin() ? offset : offset + (it - 1)->second;
}

void PdfTextMapDevice::addShift(qint64 at, qint64 added)
{
    if (added == 0)
        return;
    const qint64 before = m_shifts.isEmpty() ? 0 : m_shifts.last().second;
    m_shifts.append({at, before + added});
}

int PdfTextMapDevice::packContent(int start, int flate, bool atEnd)
{
    const QByteArray ref = m_pending.mid(start + kContentLength.size(), flate - start - kContentLength.size());
    bool isRef = !ref.isEmpty();
    for (const char c : ref)
        isRef = isRef && c >= '0' && c <= '9';
    const int bodyAt = flate + kFlateStream.size();
    const QByteArray lengthObj = kStreamEnd + ref + " 0 obj\n";
    const int end = isRef ? m_pending.indexOf(lengthObj, bodyAt) : -1;
    const int numAt = end + lengthObj.size();
    const int numEnd = end < 0 ? -1 : m_pending.indexOf(kEndObj, numAt);
    if (isRef && numEnd < 0 && !atEnd)
        return 0; // the stream or its length is still being written
    bool ok = numEnd >= 0;
    const int length = ok ? m_pending.mid(numAt, numEnd - numAt).toInt(&ok) : 0;
    QByteArray packed;
    if (ok && length == end - bodyAt)
        packed = m_packer->packFlate(m_pending.mid(bodyAt, length));
    if (packed.isEmpty()) {
        // Not page content, or not the shape the writer makes: passed on untouched.
        const int upTo = bodyAt;
        if (!put(m_pending.left(upTo)))
            return -1;
        m_pending.remove(0, upTo);
        m_inPos += upTo;
        return 1;
    }
    const QByteArray number = QByteArray::number(packed.size());
    if (!put(m_pending.left(bodyAt)) || !put(packed) || !put(lengthObj) || !put(number))
        return -1;
    // The length object moves by what the stream lost, what follows by the length's digits too.
    addShift(m_inPos + end, packed.size() - length);
    addShift(m_inPos + numEnd, number.size() - (numEnd - numAt));
    m_pending.remove(0, numEnd);
    m_inPos += numEnd;
    return 1;
}

bool PdfTextMapDevice::process(bool atEnd)
{
    while (!m_failed) {
        if (m_inTail) {
            // The cross-reference table and trailer: kept until the end of the file.
            const int eof = m_pending.indexOf(kEof);
            if (eof < 0 && !atEnd)
                return true;
            const int end = eof < 0 ? m_pending.size() : eof + kEof.size();
            const QByteArray tail = m_pending.left(end);
            m_pending.remove(0, end);
            m_inPos += end;
            m_inTail = false;
            if (!put(mendTail(tail)))
                return false;
            continue;
        }
        const int map = m_pending.indexOf(kMapStart);
        const int xref = m_pending.indexOf(kXref);
        const int flate = m_pending.indexOf(kFlateStream);
        const int content = flate < 0 ? -1 : m_pending.lastIndexOf(kContentLength, flate);
        if (content >= 0 && (map < 0 || content < map) && (xref < 0 || content < xref)) {
            const int r = packContent(content, flate, atEnd);
            if (r < 0)
                return false;
            if (r == 0)
                return true;
            continue;
        }
        if (xref >= 0 && (map < 0 || xref < map)) {
            if (!put(m_pending.left(xref + 1)))
                return false;
            m_pending.remove(0, xref + 1);
            m_inPos += xref + 1;
            m_inTail = true;
            continue;
        }
        if (map >= 0) {
            const int lengthAt = m_pending.lastIndexOf(kLength, map);
            const int end = m_pending.indexOf(kEndStream, map);
            if (end < 0 && !atEnd)
                return true; // the map is still being written
            if (lengthAt < 0 || end < 0) {
                // Not the shape the writer makes: passed on untouched.
                const int upTo = end < 0 ? m_pending.size() : end;
                if (!put(m_pending.left(upTo)))
                    return false;
                m_pending.remove(0, upTo);
                m_inPos += upTo;
                continue;
            }
            const int bodyAt = map + 7; // after "stream\n"
            QByteArray body = m_pending.mid(bodyAt, end - bodyAt);
            const bool newline = body.endsWith('\n');
            if (newline)
                body.chop(1);
            const QByteArray mended = mendMap(body);
            QByteArray out = m_pending.left(lengthAt) + kLength + QByteArray::number(mended.size()) + " >>\n" +
                             "stream\n" + mended + (newline ? "\n" : "");
            const qint64 oldSize = end;
            const qint64 added = out.size() - oldSize;
            if (!put(out))
                return false;
            m_pending.remove(0, end);
            m_inPos += end;
            addShift(m_inPos, added);
            continue;
        }
        // Nothing to mend so far; the last bytes are kept back, as they may begin a map (whose
        // length comes a few bytes before its marker) or the table.
        const int pass = m_pending.size() - (atEnd ? 0 : 256);
        if (pass <= 0)
            return true;
        if (!put(m_pending.left(pass)))
            return false;
        m_pending.remove(0, pass);
        m_inPos += pass;
        return true;
    }
    return false;
}

QByteArray PdfTextMapDevice::mendTail(const QByteArray& tail) const
{
    if (m_shifts.isEmpty())
        return tail;
    // Entries "0000012345 00000 n \n" keep their width; only the offsets move.
    static const QRegularExpression entry(QStringLiteral("^(\\d{10}) (\\d{5}) n"), QRegularExpression::MultilineOption);
    static const QRegularExpression start(QStringLiteral("startxref\\s+(\\d+)"));
    QString s = QString::fromLatin1(tail);
    QString out;
    int last = 0;
    for (auto it = entry.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += s.midRef(last, m.capturedStart(1) - last);
        out += QStringLiteral("%1").arg(shifted(m.captured(1).toLongLong()), 10, 10, QLatin1Char('0'));
        last = m.capturedEnd(1);
    }
    out += s.midRef(last);
    const QRegularExpressionMatch m = start.match(out);
    if (m.hasMatch()) {
        // The table itself starts after every mended map.
        const qint64 at = m.captured(1).toLongLong();
        out.replace(m.capturedStart(1), m.capturedLength(1), QString::number(shifted(at)));
    }
    return out.toLatin1();
}
