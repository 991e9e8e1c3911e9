/*
 * Writes one project's export as DOCX. write builds the transcript document from the segments and
 * saves it under a name fitted to the file system. When highlights are wanted, it then builds a
 * second document from the items and saves it under a name derived from the transcript's path.
 * save appends the section, streams the package through the ExportFile's device, commits it and
 * records the path in `written`, or sets the row's error text. Progress counts segments and items
 * against a single total.
 */
#include "export/ExportDocx.h"

#include "export/ExportFile.h"
#include "export/exportutil.h"
#include "libdocxwriter/DocxDocument.h"

using namespace exportutil;

ExportDocx::ExportDocx(QDir out, QString project, ExportHandlingItemModel* model)
    : ExportOnThread(std::move(out), std::move(project), model)
{}

bool ExportDocx::save(DocxDocument& doc, ExportFile& file)
{
    doc.appendDefSection();
    // The package goes through the temporary's device, so a failed write keeps the system's text.
    if (!file.open() || !doc.save(file.device()) || !file.commit()) {
        QString text = QStringLiteral("Write %1 failed.").arg(file.path());
        if (!file.errorText().isEmpty())
            text += QLatin1Char(' ') + file.errorText();
        setErr(text);
        return false;
    }
    written.append(file.path());
    return true;
}

bool ExportDocx::write(const Input& in)
{
    // With no segments and no items total is 0, but neither loop body runs, so nothing divides by
    // it.
    const int total = in.segs.size() + in.items.size();
    int count = 0;
    QString transcriptPath;
    // The documents are built whole and written once each, the transcript first.
    {
        DocxDocument doc;
        for (const VoskProSeg& seg : in.segs) {
            // A cancel returns success without saving: the partly built document is dropped and no
            // error is set.
            if (isCanceled())
                return true;
            QStringList lines = segmentLines(seg, in.withTime, in.withSpeaker);
            lines.last() += QLatin1Char('\n'); // the text paragraph ends with a line break
            for (const QString& text : lines)
                appendTextBlock(doc, text);
            // With 3 segments and 1 item the progress reports 33, 66 and 100. The integer division
            // truncates 1*100/3 to 33.
            emit progress(++count * 100 / total);
        }
        ExportFile file(ExportFile::fittedPath(outDir, transcriptName(QStringLiteral(".docx"))));
        if (!save(doc, file))
            return false;
        // The path is kept beyond the file's scope because highlightsName derives the second
        // document's name from it.
        transcriptPath = file.path();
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
    ExportFile file(outDir.absoluteFilePath(highlightsName(transcriptPath, QStringLiteral(".docx"))));
    return save(doc, file);
}
