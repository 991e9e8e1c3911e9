#include "export/exportutil.h"

#include "foundation/BaseUtil.h"
#include "projects/ProjectManifest.h"
#include "projects/RichText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

namespace exportutil {

QString segTimeText(const VoskProSeg& seg)
{
    const float ms = seg.start * 1000.0f;
    return BaseUtil::formatMSecs(qint64(ms));
}

QString segPlainText(const QString& html)
{
    QString text = BaseUtil::html2text(html);
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text;
}

QString plainText(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return doc.toPlainText();
}

QString dtText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QStringList segmentLines(const VoskProSeg& seg, bool withTime, bool withSpeaker)
{
    QStringList lines;
    if (withTime)
        lines << segTimeText(seg);
    if (withSpeaker)
        lines << seg.spk_name + QLatin1Char(':');
    lines << segPlainText(seg.html);
    return lines;
}

QStringList itemLines(const CItemMap& item, int number)
{
    const bool highlight = item.value(QStringLiteral("type")).toInt() == 1;
    QStringList lines{QStringLiteral("[%1]").arg(number),
                      QStringLiteral("[%1] ").arg(highlight ? QStringLiteral("Highligth") : QStringLiteral("Comment")) +
                          item.value(QStringLiteral("text")).toString()};
    const QVariantList replies = item.value(QStringLiteral("replies")).toList();
    if (!replies.isEmpty()) {
        lines << QStringLiteral("[Replies]");
        for (const QVariant& r : replies) {
            const QVariantMap reply = r.toMap();
            lines << dtText(reply.value(QStringLiteral("dt")).toLongLong())
                  << reply.value(QStringLiteral("text")).toString();
        }
    }
    lines << QString();
    return lines;
}

QString htmlEscape(const QString& text)
{
    return RichText::escape(text);
}

QString sanitizeRichText(const QString& html, const QString& projectDir)
{
    return RichText::sanitize(html, projectDir);
}

bool openProjectDb(VoskProDb& db, const QString& projectDir, QString* err)
{
    const QString path = QDir(projectDir).absoluteFilePath(ProjectFiles::kDatabase);
    if (!QFileInfo(path).isFile()) {
        if (err)
            *err = QStringLiteral("Read project data failed.");
        return false;
    }
    if (!db.init(path)) {
        if (err)
            *err = db.lastErr;
        return false;
    }
    return true;
}

bool readProject(VoskProDb& db, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items, QString* err)
{
    // The database keeps its last message on success: clear it to tell an empty list from a failure.
    db.lastErr.clear();
    *segs = db.segs(-1);
    if (withItems && db.lastErr.isEmpty()) {
        *items = db.citems();
        for (CItemMap& item : *items) {
            if (!db.lastErr.isEmpty())
                break;
            item.insert(QStringLiteral("replies"), db.replies(item.value(QStringLiteral("id")).toLongLong()));
        }
    }
    if (!db.lastErr.isEmpty()) {
        if (err)
            *err = db.lastErr;
        return false;
    }
    return true;
}

bool loadProject(const QString& projectDir, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items,
                 QString* err)
{
    VoskProDb db;
    const bool ok = openProjectDb(db, projectDir, err) && readProject(db, withItems, segs, items, err);
    db.close();
    return ok;
}

bool writeAll(QFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool finish(QFile& file)
{
    if (!file.isOpen())
        return true;
    const bool flushed = file.flush();
    file.close();
    return flushed && file.error() == QFileDevice::NoError;
}

QString writeFailed(const QFile& file)
{
    return QStringLiteral("Write %1 failed. %2").arg(QFileInfo(file.fileName()).fileName(), file.errorString());
}

} // namespace exportutil
