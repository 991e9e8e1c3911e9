/*
 * Turns one recognised utterance into a stored segment. store fills a VoskProSeg from the run's
 * settings and the words' timing, finds or makes its speaker, and inserts the row together with
 * the words from rawWordsJson. For a highlight run it also adds a comment item and rewrites the
 * segment's html around that item's id.
 */
#include "projects/VoskResultStore.h"

#include "foundation/BaseUtil.h"
#include "projects/RichText.h"
#include "projects/VoskProDb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

VoskResultStore::VoskResultStore(VoskProDb* db)
    : m_db(db)
{}

QString VoskResultStore::rawWordsJson(const VoskWordList& words)
{
    QJsonArray array;
    for (const VoskWord& w : words) {
        array.append(QJsonObject{{"pre", double(w.pre)},
                                 {"start", double(w.start)},
                                 {"end", double(w.end)},
                                 {"conf", double(w.conf)},
                                 {"word", w.word}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

bool VoskResultStore::store(const VoskResult& vres, const Run& run, Stored& out, QString& err)
{
    if (vres.words.isEmpty())
        return false;
    if (!m_db) {
        err = QStringLiteral("database not open.");
        return false;
    }

    VoskProSeg& seg = out.seg;
    // Reset first, so nothing from an earlier call on the same Stored carries into this segment.
    seg = VoskProSeg();
    seg.device = run.device;
    seg.start = vres.words.first().start;
    seg.end = vres.words.last().end;
    seg.fstart = vres.startPos;
    seg.fend = vres.endPos;
    seg.html = RichText::fromWords(vres.words, run.withSpaces, run.speechRate);
    seg.item_id = run.itemId;

    out.spk = m_db->findOrNewSpeaker(vres.spk, vres.spkFrames, 0);
    seg.spk_id = out.spk.id;
    seg.id = m_db->insertSeg(seg, rawWordsJson(vres.words), run.itemId);
    if (seg.id == 0) {
        // A row the database does not hold would fail every later edit of it.
        err = m_db->lastErr;
        return false;
    }

    out.highlight.clear();
    if (run.highlight) {
        out.highlight = m_db->addCItem(seg.id, BaseUtil::html2text(seg.html), 1);
        // The html can carry the highlight only once its id is known. A failed addCItem gives an
        // empty map and so id 0, and then the segment keeps its plain html.
        const qint64 hlId = out.highlight.value(QStringLiteral("id")).toLongLong();
        if (hlId != 0) {
            QString html = RichText::wrapHighlight(hlId, seg.html);
            // seg.html changes only when the stored row did, so out.seg matches the database.
            if (m_db->updateSegHtml(seg.id, html))
                seg.html = html;
        }
    }
    return true;
}
