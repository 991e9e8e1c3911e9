#include "export/ExportTxt.h"

#include "export/ExportHandlingItemModel.h"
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
{
}

bool ExportTxt::write()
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
    const QString base = QFileInfo(outDir.absolutePath()).fileName();
    QFile txt(outDir.absoluteFilePath(base + QStringLiteral(".txt")));
    if (!txt.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setErr(QStringLiteral("Create file failed. ") + txt.errorString());
        return false;
    }
    QFile hl(outDir.absoluteFilePath(QStringLiteral("Highlights_and_Comments.txt")));
    if (withItems && !hl.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setErr(QStringLiteral("Create file failed. ") + hl.errorString());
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
    for (const VoskProSeg& seg : segs) {
        if (isCanceled())
            break;
        QByteArray out;
        for (const QString& text : segmentLines(seg, withTime, withSpeaker))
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
    if (!withItems)
        return true;

    int number = 1;
    for (const CItemMap& item : items) {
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
