#include "export/ExportDocx.h"

#include "export/ExportFile.h"
#include "export/exportutil.h"
#include "foundation/syserror.h"
#include "libdocxwriter/DocxDocument.h"

#include <cerrno>

using namespace exportutil;

ExportDocx::ExportDocx(QDir out, QString project, ExportHandlingItemModel* model)
    : ExportOnThread(std::move(out), std::move(project), model)
{}

bool ExportDocx::save(DocxDocument& doc, ExportFile& file)
{
    doc.appendDefSection();
    errno = 0;
    if (!doc.save(file.partPath())) {
        const int cause = errno;
        file.discard();
        QString text = QStringLiteral("Write %1 failed.").arg(file.path());
        if (cause != 0)
            text += QLatin1Char(' ') + syserror::text(cause);
        setErr(text);
        return false;
    }
    if (!file.commit()) {
        setErr(QStringLiteral("Write %1 failed. %2").arg(file.path(), file.errorText()));
        return false;
    }
    written.append(file.path());
    return true;
}

bool ExportDocx::write(const Input& in)
{
    const int total = in.segs.size() + in.items.size();
    int count = 0;
    // The documents are built whole and written once each, the transcript first.
    {
        DocxDocument doc;
        for (const VoskProSeg& seg : in.segs) {
            if (isCanceled())
                return true;
            QStringList lines = segmentLines(seg, in.withTime, in.withSpeaker);
            lines.last() += QLatin1Char('\n'); // the text paragraph ends with a line break
            for (const QString& text : lines)
                appendTextBlock(doc, text);
            emit progress(++count * 100 / total);
        }
        ExportFile file(ExportFile::fittedPath(outDir, transcriptName(QStringLiteral(".docx"))));
        if (!save(doc, file))
            return false;
    }
    if (!in.withItems)
        return true;

    DocxDocument doc;
    int number = 1;
    for (const CItemMap& item : in.items) {
        if (isCanceled())
            return true;
        for (const QString& text : itemLines(item, number))
            appendTextBlock(doc, text);
        emit progress(++count * 100 / total);
        ++number;
    }
    ExportFile file(outDir.absoluteFilePath(QStringLiteral("Highlights_and_Comments.docx")));
    return save(doc, file);
}
