#pragma once
// Reads PDF files back with poppler-utils, as a person's viewer would.

#include <QProcess>
#include <QRegularExpression>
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
