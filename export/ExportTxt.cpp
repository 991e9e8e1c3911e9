/*
 * Writes a project's transcript as UTF-8 text, one block of lines per segment followed by a blank
 * line, and, with the highlights option, a second file of numbered items. It runs as the
 * ExportOnThread write step, reports progress over segments and items together, and commits only
 * after every write has succeeded.
 */
#include "export/ExportTxt.h"

#include "export/ExportFile.h"
#include "export/exportutil.h"

using namespace exportutil;

namespace {

QByteArray line(const QString& text)
{
    return text.toUtf8() + '\n';
}

} // namespace

ExportTxt::ExportTxt(QDir out, QString project, ExportHandlingItemModel* model)
    : ExportOnThread(std::move(out), std::move(project), model)
{}

bool ExportTxt::write(const Input& in)
{
    ExportFile txt(ExportFile::fittedPath(outDir, transcriptName(QStringLiteral(".txt"))));
    if (!openOut(txt))
        return false;
    ExportFile hl(outDir.absoluteFilePath(highlightsName(txt.path(), QStringLiteral(".txt"))));
    if (in.withItems && !openOut(hl))
        return false;
    // Progress spans both files: 3 segments and 1 item report 25, 50, 75, 100. With no segments
    // and no items neither loop runs, so the zero never divides.
    const int total = in.segs.size() + in.items.size();
    int count = 0;
    for (const VoskProSeg& seg : in.segs) {
        if (isCanceled())
            return true; // the part files go with `txt` and `hl`
        QByteArray out;
        for (const QString& text : segmentLines(seg, in.withTime, in.withSpeaker))
            out += line(text);
        out += '\n';
        if (!writeOut(txt, out))
            return false;
        emit progress(++count * 100 / total);
    }
    if (!in.withItems)
        return commitOut(txt);

    int number = 1;
    for (const CItemMap& item : in.items) {
        if (isCanceled())
            return true;
        QByteArray out;
        for (const QString& text : itemLines(item, number))
            out += line(text);
        if (!writeOut(hl, out))
            return false;
        emit progress(++count * 100 / total);
        ++number;
    }
    // Both files appear together, or neither does.
    return commitOut(txt) && commitOut(hl);
}
