#include "export/ExportDocx.h"

#include "export/exportutil.h"
#include "libdocxwriter/DocxDocument.h"

#include <QFileInfo>

using namespace exportutil;

ExportDocx::ExportDocx(QDir out, QString project, ExportHandlingItemModel* model)
    : ExportOnThread(std::move(out), std::move(project), model)
{}

bool ExportDocx::write(const Input& in)
{
    const int total = in.segs.size() + in.items.size();
    int count = 0;
    // The documents are built whole and written once each, the transcript first.
    {
        DocxDocument doc;
        for (const VoskProSeg& seg : in.segs) {
            if (isCanceled())
                break;
            QStringList lines = segmentLines(seg, in.withTime, in.withSpeaker);
            lines.last() += QLatin1Char('\n'); // the text paragraph ends with a line break
            for (const QString& text : lines)
                appendTextBlock(doc, text);
            emit progress(++count * 100 / total);
        }
        doc.appendDefSection();
        const QString path =
            outDir.absoluteFilePath(QFileInfo(outDir.absolutePath()).fileName() + QStringLiteral(".docx"));
        if (!doc.save(path)) {
            setErr(QStringLiteral("Write %1 failed.").arg(path));
            return false;
        }
    }
    if (!in.withItems)
        return true;

    DocxDocument doc;
    int number = 1;
    for (const CItemMap& item : in.items) {
        if (isCanceled())
            break;
        for (const QString& text : itemLines(item, number))
            appendTextBlock(doc, text);
        emit progress(++count * 100 / total);
        ++number;
    }
    doc.appendDefSection();
    const QString path = outDir.absoluteFilePath(QStringLiteral("Highlights_and_Comments.docx"));
    if (!doc.save(path)) {
        setErr(QStringLiteral("Write %1 failed.").arg(path));
        return false;
    }
    return true;
}
