/*
 * Shrinks a PDF page content stream without changing what it draws. pack splits the content into
 * lines and first scans them all for stroking and for foreign graphics states or colour spaces. It
 * then rewrites line by line: unused stroke state and repeated engine state are dropped, filled
 * paths are rebased on their first point, empty q/Q pairs are removed and numbers are trimmed.
 * packFlate inflates with a reused stream, packs, and deflates again.
 */
#include "export/PdfContentPacker.h"

#include <QVector>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

using View = std::string_view;

// Accepts digits with at most one dot and a minus only in first place, so "-12.50" passes but
// "1e5" and "1-2" fail. "-." fails because it has no digit.
bool isNumber(View t)
{
    if (t.empty())
        return false;
    int digits = 0;
    int dots = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else if (c != '-' || i != 0)
            return false;
    }
    return digits > 0 && dots <= 1;
}

// Only a number with a dot loses trailing zeros: "100" stays, "12.500" becomes "12.5", and ".0" or
// "-0.0" trim to nothing or "-0", which become "0".
View trimmed(View n)
{
    if (n.find('.') == View::npos)
        return n;
    while (!n.empty() && n.back() == '0')
        n.remove_suffix(1);
    if (!n.empty() && n.back() == '.')
        n.remove_suffix(1);
    if (n.empty() || n == "-" || n == "-0")
        return "0";
    return n;
}

void append(QByteArray& out, View v)
{
    out.append(v.data(), int(v.size()));
}

// The line's tokens, split at single spaces (the engine writes "[]0  d" with two).
int tokens(View line, View* t, int most)
{
    int n = 0;
    size_t from = 0;
    while (n < most) {
        const size_t sp = line.find(' ', from);
        t[n++] = line.substr(from, sp == View::npos ? View::npos : sp - from);
        if (sp == View::npos)
            return n;
        from = sp + 1;
    }
    return most + 1; // more than `most`
}

// A line without a dot is copied whole. Otherwise each numeric token is trimmed, and the single
// spaces are kept, so empty tokens survive as double spaces.
void appendTrimmed(QByteArray& out, View line)
{
    if (line.find('.') == View::npos) {
        append(out, line);
        return;
    }
    size_t from = 0;
    for (;;) {
        const size_t sp = line.find(' ', from);
        const View t = line.substr(from, sp == View::npos ? View::npos : sp - from);
        append(out, isNumber(t) ? trimmed(t) : t);
        if (sp == View::npos)
            return;
        out += ' ';
        from = sp + 1;
    }
}

// A thousandth of a unit is far below what a page shows. Written digit by digit: a PDF number
// has a dot whatever the process's locale.
void appendShort(QByteArray& out, double v)
{
    // Rounded to thousandths first: 2.5 becomes 2500, whose fraction 500 loses its zero digits and
    // is written "2.5"; 12.3456 becomes 12346, written "12.346".
    const double thousandths = std::round(v * 1000.0);
    if (!(std::fabs(thousandths) < 1e15)) { // no page coordinate; keeps the integer maths exact
        const QByteArray n = QByteArray::number(thousandths / 1000.0, 'f', 3);
        append(out, trimmed(View(n.constData(), size_t(n.size()))));
        return;
    }
    // Digits go from the end of buf backwards. Below 1e15 there are at most 12 integer digits, a
    // dot, 3 fraction digits and a sign, well within 24.
    long long k = static_cast<long long>(thousandths);
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    const bool negative = k < 0;
    if (negative)
        k = -k;
    int frac = int(k % 1000);
    k /= 1000;
    // Three fraction digits without their trailing zeros, then the integer part.
    int fracDigits = 3;
    while (fracDigits > 0 && frac % 10 == 0) {
        frac /= 10;
        --fracDigits;
    }
    for (int i = 0; i < fracDigits; ++i) {
        *--p = char('0' + frac % 10);
        frac /= 10;
    }
    if (fracDigits > 0)
        *--p = '.';
    do {
        *--p = char('0' + k % 10);
        k /= 10;
    } while (k > 0);
    if (negative && (fracDigits > 0 || p[0] != '0'))
        *--p = '-';
    append(out, View(p, size_t(end - p)));
}

// The operator of a path construction line ("x y m", "x y l", "x1 y1 x2 y2 x y c", "h") and
// its numbers; empty when the line is something else.
View pathOp(View line, double* nums, int* count)
{
    // "h" closes a path and carries no numbers. Other lines need exactly 2 (m, l) or 6 (c) numbers
    // before a one-letter operator, so "10 20 re" and "1 2 3 l" give an empty view.
    if (line == "h") {
        *count = 0;
        return line;
    }
    if (line.empty())
        return View();
    const char op = line.back();
    const int want = op == 'm' || op == 'l' ? 2 : op == 'c' ? 6 : -1;
    View t[8];
    if (want < 0 || tokens(line, t, 7) != want + 1 || t[want].size() != 1)
        return View();
    for (int i = 0; i < want; ++i) {
        if (!isNumber(t[i]))
            return View();
        nums[i] = QByteArray::fromRawData(t[i].data(), int(t[i].size())).toDouble();
    }
    *count = want;
    return t[want];
}

bool paintsStroke(View line)
{
    const size_t sp = line.rfind(' ');
    const View op = sp == View::npos ? line : line.substr(sp + 1);
    return op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*";
}

bool isStrokeState(View line)
{
    View t[10];
    const int n = tokens(line, t, 9);
    // Matches the engine's two stroking lines: a three-number SCN stroke colour, and the width,
    // cap, join and dash line, whose empty eighth token comes from its double space.
    if (n == 4 && t[3] == "SCN")
        return isNumber(t[0]) && isNumber(t[1]) && isNumber(t[2]);
    // "1 w 2 J 2 j []0  d"
    return n == 9 && t[1] == "w" && t[3] == "J" && t[5] == "j" && !t[6].empty() && t[6][0] == '[' && t[7].empty() &&
           t[8] == "d";
}

// Whether the line sets a graphics state or colour space other than the engine's own.
bool setsOtherState(View line)
{
    for (const View op : {View(" gs"), View(" cs"), View(" CS")}) {
        // Every occurrence is checked, and longer operators such as " gsx" are skipped. The name
        // is the token before the operator; only /GSa gs and /CSp cs or CS count as the engine's
        // own.
        for (size_t at = line.find(op); at != View::npos; at = line.find(op, at + 1)) {
            const size_t end = at + 3;
            if (end < line.size() && line[end] != ' ')
                continue; // not this operator
            const size_t nameAt = line.rfind(' ', at == 0 ? 0 : at - 1);
            const View name = line.substr(nameAt == View::npos || nameAt >= at ? 0 : nameAt + 1,
                                          nameAt == View::npos || nameAt >= at ? at : at - nameAt - 1);
            if (!(name == "/GSa" && op == " gs") && !(name == "/CSp" && op != " gs"))
                return true;
        }
    }
    return false;
}

} // namespace

QByteArray PdfContentPacker::pack(const QByteArray& content)
{
    const View all(content.constData(), size_t(content.size()));
    QVector<View> lines;
    lines.reserve(content.size() / 16);
    for (size_t from = 0;;) {
        const size_t nl = all.find('\n', from);
        lines.append(all.substr(from, nl == View::npos ? View::npos : nl - from));
        if (nl == View::npos)
            break;
        from = nl + 1;
    }
    bool strokes = false;
    bool otherState = false;
    for (const View line : lines) {
        strokes = strokes || paintsStroke(line);
        otherState = otherState || setsOtherState(line);
    }
    // Only the engine's own states, set once at the start, may be left out later.
    const bool sameState = !otherState && lines.first() == "/GSa gs /CSp cs /CSp CS";

    QByteArray out;
    out.reserve(content.size() / 2);
    // Where the last line written starts, to drop a "q" followed by "Q", which does nothing.
    QVector<int> starts;
    auto begin = [&]() {
        if (!starts.isEmpty())
            out += '\n';
        starts.append(out.size());
    };
    auto put = [&](View line) {
        // The q being dropped is the whole last line, so it is cut together with the newline
        // before it. A q at the very start has no newline, hence the max with zero.
        if (line == "Q" && !starts.isEmpty() && View(out.constData() + starts.last()) == "q") {
            const int at = starts.takeLast();
            out.truncate(std::max(0, at - 1));
            return;
        }
        begin();
        appendTrimmed(out, line);
    };
    double nums[6];
    double n[6];
    int count = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const View line = lines.at(i);
        if (i > 0 && !strokes && isStrokeState(line))
            continue;
        if (i > 0 && sameState) {
            if (line == "/GSa gs")
                continue;
            // A fill colour such as "/CSp cs 0.1 0.2 0.3 scn" keeps just "0.1 0.2 0.3 scn", since
            // /CSp is already the fill colour space.
            if (line.substr(0, 8) == "/CSp cs " && line.size() > 12 && line.substr(line.size() - 4) == " scn") {
                put(line.substr(8));
                continue;
            }
        }
        if (pathOp(line, nums, &count) == "m") {
            // A filled path, drawn from its first point, so that equal shapes write equal bytes.
            int end = i + 1;
            // Collects the run of path lines after the move. It is rewritten only when an f or f*
            // directly follows; otherwise the m line is kept as written.
            while (end < lines.size() && !pathOp(lines.at(end), n, &count).empty())
                ++end;
            if (end < lines.size() && (lines.at(end) == "f" || lines.at(end) == "f*")) {
                const double x0 = nums[0];
                const double y0 = nums[1];
                View at[3];
                tokens(line, at, 2);
                begin();
                // The translation reuses the first point's own text, so the path lands where it
                // was: from a first point of 100.5 200, a later 110.5 205 is written as "10 5".
                out += "q 1 0 0 1 ";
                append(out, trimmed(at[0]));
                out += ' ';
                append(out, trimmed(at[1]));
                out += " cm";
                for (int k = i; k < end; ++k) {
                    const View op = pathOp(lines.at(k), n, &count);
                    begin();
                    for (int j = 0; j < count; ++j) {
                        appendShort(out, n[j] - (j % 2 == 0 ? x0 : y0));
                        out += ' ';
                    }
                    append(out, op);
                }
                put(lines.at(end));
                put("Q");
                i = end;
                continue;
            }
        }
        put(line);
    }
    return out;
}

PdfContentPacker::PdfContentPacker()
    : m_inflate(std::make_unique<z_stream_s>())
    , m_deflate(std::make_unique<z_stream_s>())
{
    *m_inflate = z_stream{};
    *m_deflate = z_stream{};
    // If either stream fails to start, m_ready stays false and the inflater is ended. The
    // destructor then ends nothing more, and packFlate returns empty.
    m_ready = inflateInit(m_inflate.get()) == Z_OK;
    if (m_ready && deflateInit(m_deflate.get(), Z_BEST_COMPRESSION) != Z_OK) {
        inflateEnd(m_inflate.get());
        m_ready = false;
    }
}

PdfContentPacker::~PdfContentPacker()
{
    if (m_ready) {
        inflateEnd(m_inflate.get());
        deflateEnd(m_deflate.get());
    }
}

QByteArray PdfContentPacker::packFlate(const QByteArray& flate)
{
    if (!m_ready || inflateReset(m_inflate.get()) != Z_OK || deflateReset(m_deflate.get()) != Z_OK)
        return QByteArray();
    z_stream& in = *m_inflate;
    // Starts at sixteen times the compressed size, at least 4096 bytes, and doubles whenever
    // inflate fills it. A Z_BUF_ERROR with no output room just asks for more room.
    QByteArray content(std::max(4096, flate.size() * 16), Qt::Uninitialized);
    in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(flate.constData()));
    in.avail_in = uInt(flate.size());
    int r = Z_OK;
    while (r == Z_OK) {
        if (in.total_out == uLong(content.size()))
            content.resize(content.size() * 2);
        in.next_out = reinterpret_cast<Bytef*>(content.data()) + in.total_out;
        in.avail_out = uInt(uLong(content.size()) - in.total_out);
        r = inflate(&in, Z_NO_FLUSH);
        if (r == Z_BUF_ERROR && in.avail_out == 0)
            r = Z_OK; // room is made above
    }
    // Complete only when the stream ended with no input left over. A truncated or corrupt stream,
    // or one with trailing bytes, yields empty.
    const bool ended = r == Z_STREAM_END && in.avail_in == 0;
    content.truncate(int(in.total_out));
    // A font or picture is no page content.
    if (!ended || content.isEmpty() || content.contains('\0'))
        return QByteArray();
    const QByteArray packed = pack(content);
    z_stream& out = *m_deflate;
    QByteArray z(int(deflateBound(&out, uLong(packed.size()))), Qt::Uninitialized);
    out.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    out.avail_in = uInt(packed.size());
    out.next_out = reinterpret_cast<Bytef*>(z.data());
    out.avail_out = uInt(z.size());
    if (deflate(&out, Z_FINISH) != Z_STREAM_END)
        return QByteArray();
    z.truncate(int(out.total_out));
    return z;
}
