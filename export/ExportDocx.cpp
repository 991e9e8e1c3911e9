#include "export/ExportDocx.h"

#include "export/ExportHandlingItemModel.h"
#include "export/exportutil.h"
#include "libdocxwriter/DocxDocument.h"

#include <QFileInfo>

using namespace exportutil;

ExportDocx::ExportDocx(QDir out, QString project, ExportHandlingItemModel* model)
    : ExportOnThread(std::move(out), std::move(project), model)
{
}

bool ExportDocx::write()
{
    ExportHandlingItemModel* m = model();
    const bool withTime = m->withTime();
    const bool withSpeaker = m->withSpeaker();
    const bool withItems = m->withHLCMMT();

    VoskProDb db;
    QString why;
    if (!openProjectDb(db, projectDir, &why)) {
        setErr(why);
        return false;
    }
    QList<VoskProSeg> segs;
    QList<CItemMap> items;
    if (!readProject(db, withItems, &segs, &items, &why)) {
        setErr(why);
        return false;
    }
    db.close();

    const int total = segs.size() + items.size();
    int count = 0;
    // The documents are built whole and written once each, the transcript first.
    {
        DocxDocument doc;
        for (const VoskProSeg& seg : segs) {
            if (isCanceled())
                break;
            QStringList lines = segmentLines(seg, withTime, withSpeaker);
            lines.last() += QLatin1Char('\n'); // the text paragraph ends with a line break
            for (const QString& text : lines)
                appendTextBlock(doc, text);
            emit progress(++count * 100 / total);
        }
        doc.appendDefSection();
        const QString path = outDir.absoluteFilePath(QFileInfo(outDir.absolutePath()).fileName()
                                                     + QStringLiteral(".docx"));
        if (!doc.save(path)) {
            setErr(QStringLiteral("Write %1 failed.").arg(path));
            return false;
        }
    }
    if (!withItems)
        return true;

    DocxDocument doc;
    int number = 1;
    for (const CItemMap& item : items) {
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
