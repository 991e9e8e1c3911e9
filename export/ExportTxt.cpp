#include "export/ExportTxt.h"

#include "export/ExportHandlingItemModel.h"
#include "export/TodoInThread.h"
#include "export/exportutil.h"

#include <QFile>

using namespace exportutil;

namespace {

QByteArray line(const QString& text)
{
    return text.toUtf8() + '\n';
}

} // namespace

ExportTxt::ExportTxt(QDir outDir, QString projectDir, ExportHandlingItemModel* model)
    : IExportHandling(model)
    , outDir(std::move(outDir))
    , projectDir(std::move(projectDir))
{
}

ExportTxt::~ExportTxt()
{
    wait();
}

void ExportTxt::start()
{
    m_thread = newTodoInThread([this]() { return exec(); }, this);
    m_thread->start(QThread::InheritPriority);
}

void ExportTxt::wait()
{
    if (m_thread)
        m_thread->wait();
}

bool ExportTxt::exec()
{
    const bool ok = write();
    emit finished();
    return ok;
}

bool ExportTxt::write()
{
    ExportHandlingItemModel* m = model();
    const bool withTime = m->withTime();
    const bool withSpeaker = m->withSpeaker();
    const bool withItems = m->withHLCMMT();

    VoskProDb db;
    QString err;
    if (!openProjectDb(db, projectDir, &err)) {
        setErr(err);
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
    if (!readProject(db, withItems, &segs, &items, &err)) {
        setErr(err);
        return false;
    }
    db.close();

    const int total = segs.size() + items.size();
    int count = 0;
    for (const VoskProSeg& seg : segs) {
        if (isCanceled())
            break;
        QByteArray out;
        if (withTime)
            out += line(segTimeText(seg));
        if (withSpeaker)
            out += line(seg.spk_name + QLatin1Char(':'));
        out += line(segPlainText(seg.html));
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
        QByteArray out = line(QStringLiteral("[%1]").arg(number));
        const bool highlight = item.value(QStringLiteral("type")).toInt() == 1;
        out += line(QStringLiteral("[%1] ").arg(highlight ? QStringLiteral("Highligth") : QStringLiteral("Comment"))
                    + item.value(QStringLiteral("text")).toString());
        const QVariantList replies = item.value(QStringLiteral("replies")).toList();
        if (!replies.isEmpty()) {
            out += line(QStringLiteral("[Replies]"));
            for (const QVariant& r : replies) {
                const QVariantMap reply = r.toMap();
                out += line(dtText(reply.value(QStringLiteral("dt")).toLongLong()));
                out += line(reply.value(QStringLiteral("text")).toString());
            }
        }
        out += '\n';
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
