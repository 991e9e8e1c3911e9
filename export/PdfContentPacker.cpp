#include "export/PdfContentPacker.h"

#include <QList>
#include <QVector>

#include <cmath>

namespace {

bool isNumber(const QByteArray& t)
{
    if (t.isEmpty())
        return false;
    int digits = 0;
    int dots = 0;
    for (int i = 0; i < t.size(); ++i) {
        const char c = t.at(i);
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else if (c != '-' || i != 0)
            return false;
    }
    return digits > 0 && dots <= 1;
}

QByteArray trimmed(const QByteArray& number)
{
    if (!number.contains('.'))
        return number;
    int end = number.size();
    while (end > 0 && number.at(end - 1) == '0')
        --end;
    if (end > 0 && number.at(end - 1) == '.')
        --end;
    QByteArray t = number.left(end);
    if (t.isEmpty() || t == "-")
        return QByteArrayLiteral("0");
    if (t == "-0")
        return QByteArrayLiteral("0");
    return t;
}

QByteArray trimNumbers(const QByteArray& line)
{
    if (!line.contains('.'))
        return line;
    QList<QByteArray> tokens = line.split(' ');
    for (QByteArray& t : tokens) {
        if (isNumber(t))
            t = trimmed(t);
    }
    return tokens.join(' ');
}

// A thousandth of a unit is far below what a page shows.
QByteArray shortNumber(double v)
{
    return trimmed(QByteArray::number(std::round(v * 1000.0) / 1000.0, 'f', 3));
}

// The operator of a path construction line ("x y m", "x y l", "x1 y1 x2 y2 x y c", "h"), with
// its numbers; empty when the line is something else.
QByteArray pathOp(const QByteArray& line, QVector<double>* nums)
{
    if (line == "h")
        return line;
    const QList<QByteArray> tokens = line.split(' ');
    const QByteArray op = tokens.last();
    const int want = op == "m" || op == "l" ? 2 : op == "c" ? 6 : -1;
    if (want < 0 || tokens.size() != want + 1)
        return QByteArray();
    nums->clear();
    for (int i = 0; i < want; ++i) {
        bool ok = false;
        nums->append(tokens.at(i).toDouble(&ok));
        if (!ok || !isNumber(tokens.at(i)))
            return QByteArray();
    }
    return op;
}

bool paintsStroke(const QByteArray& line)
{
    const int sp = line.lastIndexOf(' ');
    const QByteArray op = sp < 0 ? line : line.mid(sp + 1);
    return op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*";
}

bool isStrokeState(const QByteArray& line)
{
    const QList<QByteArray> t = line.split(' ');
    if (t.size() == 4 && t.at(3) == "SCN")
        return isNumber(t.at(0)) && isNumber(t.at(1)) && isNumber(t.at(2));
    // "1 w 2 J 2 j []0  d"
    return t.size() == 9 && t.at(1) == "w" && t.at(3) == "J" && t.at(5) == "j" && t.at(6).startsWith('[') &&
           t.at(7).isEmpty() && t.at(8) == "d";
}

} // namespace

QByteArray PdfContentPacker::pack(const QByteArray& content)
{
    static const QByteArray kStart = QByteArrayLiteral("/GSa gs /CSp cs /CSp CS");
    const QList<QByteArray> lines = content.split('\n');
    bool strokes = false;
    bool otherState = false;
    for (const QByteArray& line : lines) {
        strokes = strokes || paintsStroke(line);
        if (line.contains(" gs") || line.contains(" cs") || line.contains(" CS")) {
            // Only the engine's own states, set once at the start, may be left out later.
            const QByteArray rest =
                QByteArray(line).replace("/GSa gs", "").replace("/CSp cs", "").replace("/CSp CS", "");
            otherState = otherState || rest.contains(" gs") || rest.contains(" cs") || rest.contains(" CS") ||
                         rest.startsWith("gs") || rest.startsWith("cs") || rest.startsWith("CS");
        }
    }
    const bool sameState = !otherState && !lines.isEmpty() && lines.first() == kStart;

    QVector<QByteArray> out;
    out.reserve(lines.size());
    auto put = [&out](const QByteArray& line) {
        // A state saved and restored with nothing between does nothing.
        if (line == "Q" && !out.isEmpty() && out.last() == "q")
            out.removeLast();
        else
            out.append(line);
    };
    QVector<double> nums;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (i > 0 && !strokes && isStrokeState(line))
            continue;
        if (i > 0 && sameState) {
            if (line == "/GSa gs")
                continue;
            if (line.startsWith("/CSp cs ") && line.endsWith(" scn")) {
                put(trimNumbers(line.mid(8)));
                continue;
            }
        }
        if (pathOp(line, &nums) == "m") {
            // A filled path: drawn from its first point, so equal shapes write equal bytes.
            int end = i + 1;
            QVector<double> n;
            while (end < lines.size() && !pathOp(lines.at(end), &n).isEmpty())
                ++end;
            if (end < lines.size() && (lines.at(end) == "f" || lines.at(end) == "f*")) {
                const double x0 = nums.at(0);
                const double y0 = nums.at(1);
                const QList<QByteArray> at = line.split(' ');
                put("q 1 0 0 1 " + trimmed(at.at(0)) + ' ' + trimmed(at.at(1)) + " cm");
                for (int k = i; k < end; ++k) {
                    const QByteArray op = pathOp(lines.at(k), &n);
                    if (op == "h") {
                        put(op);
                        continue;
                    }
                    QByteArray rel;
                    for (int j = 0; j < n.size(); ++j)
                        rel += shortNumber(n.at(j) - (j % 2 == 0 ? x0 : y0)) + ' ';
                    put(rel + op);
                }
                put(lines.at(end));
                put(QByteArrayLiteral("Q"));
                i = end;
                continue;
            }
        }
        put(trimNumbers(line));
    }
    QByteArray result;
    result.reserve(content.size() / 2);
    for (int i = 0; i < out.size(); ++i) {
        if (i > 0)
            result += '\n';
        result += out.at(i);
    }
    return result;
}

QByteArray PdfContentPacker::packFlate(const QByteArray& flate)
{
    if (flate.size() < 2)
        return QByteArray();
    // qUncompress takes a size hint first and grows past it.
    QByteArray sized(4, '\0');
    const quint32 hint = quint32(std::min<qint64>(qint64(flate.size()) * 16, 64 * 1024 * 1024));
    sized[0] = char(hint >> 24);
    sized[1] = char(hint >> 16);
    sized[2] = char(hint >> 8);
    sized[3] = char(hint);
    sized += flate;
    const QByteArray content = qUncompress(sized);
    // A font or picture is no page content.
    if (content.isEmpty() || content.contains('\0'))
        return QByteArray();
    // qCompress writes the length first, then the zlib stream.
    return qCompress(pack(content)).mid(4);
}
