#include "export/ExportTxt.h"

#include "export/exportutil.h"

#include <QFile>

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
    const QString base = QFileInfo(outDir.absolutePath()).fileName();
    QFile txt;
    if (!createOutFile(txt, base + QStringLiteral(".txt")))
        return false;
    QFile hl;
    if (in.withItems && !createOutFile(hl, QStringLiteral("Highlights_and_Comments.txt")))
        return false;
    const int total = in.segs.size() + in.items.size();
    int count = 0;
    for (const VoskProSeg& seg : in.segs) {
        if (isCanceled())
            break;
        QByteArray out;
        for (const QString& text : segmentLines(seg, in.withTime, in.withSpeaker))
            out += line(text);
        out += '\n';
        if (!writeAll(txt, out) || !txt.flush()) {
            setErr(writeFailed(txt));
            return false;
        }
        emit progress(++count * 100 / total);
    }
    if (!finish(txt)) {
        setErr(writeFailed(txt));
        return false;
    }
    if (!in.withItems)
        return true;

    int number = 1;
    for (const CItemMap& item : in.items) {
        if (isCanceled())
            break;
        QByteArray out;
        for (const QString& text : itemLines(item, number))
            out += line(text);
        if (!writeAll(hl, out) || !hl.flush()) {
            setErr(writeFailed(hl));
            return false;
        }
        emit progress(++count * 100 / total);
        ++number;
    }
    if (!finish(hl)) {
        setErr(writeFailed(hl));
        return false;
    }
    return true;
}
