#pragma once
// Reads PDF files back with poppler-utils, as a person's viewer would, and checks them with qpdf.

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pdf {

// Standard output of a poppler tool; empty when it fails.
inline QString run(const QString& tool, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(tool, args);
    const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// qpdf's structural check, a reader independent of poppler: empty when the file is sound,
// else what qpdf says about it.
inline QString check(const QString& file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    const bool done = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    const QString out = QString::fromUtf8(p.readAll());
    if (done && p.exitCode() == 0 && out.contains(QLatin1String("No syntax or stream encoding errors")))
        return QString();
    return out.isEmpty() ? QStringLiteral("qpdf did not run: %1").arg(p.errorString()) : out;
}

// The page count, -1 for a file that is no valid PDF.
inline int pages(const QString& file)
{
    bool ok = false;
    const QString info = run(QStringLiteral("pdfinfo"), {file}, &ok);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return ok && m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of one page (0: all pages), NFKC-normalised.
inline QString text(const QString& file, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << file << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args).normalized(QString::NormalizationForm_KC);
}

// The text as the file stores it, without normalising (what a search or a copy sees).
inline QString rawText(const QString& file)
{
    return run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
}

// The object numbers of the images drawn on each page, from pdfimages -list.
inline QMap<int, QSet<int>> imageObjects(const QString& file, QStringList* lines = nullptr)
{
    QMap<int, QSet<int>> out;
    const QStringList list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split('\n');
    for (int i = 2; i < list.size(); ++i) {
        const QStringList f = list.at(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 11)
            continue;
        out[f.at(0).toInt()].insert(f.at(10).toInt());
        if (lines)
            *lines << list.at(i);
    }
    return out;
}

// True when every in-use entry of the cross-reference table points at its object.
inline bool xrefPointsAtObjects(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray d = f.readAll();
    const int sx = d.lastIndexOf("startxref");
    if (sx < 0)
        return false;
    const qint64 at = d.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    if (!d.mid(int(at), 5).startsWith("xref"))
        return false;
    QList<QByteArray> lines = d.mid(int(at)).split('\n');
    const QList<QByteArray> head = lines.value(1).split(' ');
    const int first = head.value(0).toInt();
    const int count = head.value(1).toInt();
    for (int i = 0; i < count; ++i) {
        const QByteArray e = lines.value(2 + i);
        if (!e.contains(" n"))
            continue;
        const qint64 off = e.left(10).toLongLong();
        if (!d.mid(int(off), 32).startsWith(QByteArray::number(first + i) + " 0 obj"))
            return false;
    }
    return count > 0;
}

// Words separated by any white space.
inline QStringList words(const QString& s)
{
    return s.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

struct Word
{
    QString text;
    double xMin, yMin, xMax, yMax;
    int page;
};

// Every word with its box in points, from pdftotext -bbox.
inline QList<Word> boxes(const QString& file)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    QList<Word> out;
    int page = 0;
    const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        out << Word{m.captured(5),
                    m.captured(1).toDouble(),
                    m.captured(2).toDouble(),
                    m.captured(3).toDouble(),
                    m.captured(4).toDouble(),
                    page};
    }
    return out;
}

} // namespace pdf
