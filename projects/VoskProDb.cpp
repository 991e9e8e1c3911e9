/*
 * Opens the project's SQLCipher database and reads and writes its records: items, segments in the
 * vres table, speakers, comment items in citem, and their replies in comment. init must succeed
 * first. It derives the key through projectKey, creates the schema in an empty file and switches
 * to WAL mode. Every later query runs through guarded, which gives a neutral value and fills
 * lastErr when the database is closed or a step throws. Segments point to items through item_id,
 * comment items to segments through vres_id, and replies to comment items through citem_id. close
 * checkpoints the log and drops the connection.
 */
#include "projects/VoskProDb.h"

#include "foundation/BaseUtil.h"
#include "foundation/Sqlite3Cursor.h"
#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Exception.h"
#include "foundation/Sqlite3Row.h"
#include "foundation/Sqlite3Sql.h"
#include "foundation/Sqlite3Transaction.h"
#include "projects/speakermatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlcipher/sqlite3.h>

#ifndef SONAVERT_PRODB_KEY
#error "SONAVERT_PRODB_KEY must be defined by the build"
#endif

namespace {

// Messages written to lastErr by checkOpen and init; other failures record the text of the caught
// exception instead.
const char* const kNotOpen = "database not open.";
const char* const kBadKey = "invalid project database key.";

// Export workers read while the GUI thread writes; wait for the writer instead of failing.
constexpr int kBusyTimeoutMs = 5000;

// The whole schema as one script, run by init only when sqlite_master holds no objects; the two
// indexes serve the lookups of comment items by segment and of replies by comment item.
const char* const kSchema = "CREATE TABLE item(id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR, handled BIGINT,"
                            " total BIGINT, total_msecs BIGINT, status INTEGER);"
                            "CREATE TABLE vres(id INTEGER PRIMARY KEY AUTOINCREMENT, start FLOAT, end FLOAT,"
                            " fstart INTEGER, fend INTEGER, html text, raw_words text, spk_id INTEGER,"
                            " item_id INTEGER, device INTEGER);"
                            "CREATE TABLE speaker(id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR, vp VARCHAR,"
                            " frames INTEGER, item_id INTEGER);"
                            "CREATE TABLE citem(id INTEGER PRIMARY KEY AUTOINCREMENT, vres_id INTEGER, text TEXT,"
                            " type INTEGER, img BLOB, dt INTEGER);"
                            "CREATE INDEX idx_citem_vres_id ON citem(vres_id);"
                            "CREATE TABLE comment(id INTEGER PRIMARY KEY AUTOINCREMENT, citem_id INTEGER, text TEXT,"
                            " dt INTEGER);"
                            "CREATE INDEX idx_comment_citem_id ON comment(citem_id);"
                            "CREATE TABLE settings(name VARCHAR PRIMARY KEY, val VARCHAR);";

// Speaker colours, 55 entries; spkColor picks one by id modulo 55, so ids 1 and 56 share a colour.
const char* const kColors[55] = {
    "#A22A2B", "#010101", "#0000FD", "#006301", "#FF68B5", "#20B2A8", "#32CD34", "#020183", "#FF4503", "#DB71D6",
    "#A01EF0", "#FE0002", "#426AE4", "#FB7F73", "#2F8A58", "#FF8248", "#88CEE8", "#708290", "#00FD80", "#4583B4",
    "#D0B38B", "#D7BFD7", "#FF6349", "#02878C", "#8B7F65", "#BF00FE", "#FF3F95", "#8AB92A", "#BFBFBF", "#CB5E5B",
    "#FFD700", "#218C22", "#B42222", "#2090FF", "#6A6A6A", "#01BEFF", "#FF1496", "#9500D2", "#03CECF", "#2F4D4D",
    "#493C8C", "#9A31CC", "#566931", "#B9870C", "#00FEFE", "#6294ED", "#FF8051", "#D4681F", "#81FE02", "#5D9CA1",
    "#DFB98A", "#8B2CE2", "#FFEBD0", "#C2CCCE", "#81FFD5",
};

} // namespace

// Decodes the build-time base64 key once, on the first call, through a function-local static. A
// decoding error or a result of any length but 32 bytes gives an empty array, and init then
// refuses to open.
const QByteArray& VoskProDb::projectKey()
{
    static const QByteArray key = [] {
        const auto r =
            QByteArray::fromBase64Encoding(QByteArray(SONAVERT_PRODB_KEY), QByteArray::AbortOnBase64DecodingErrors);
        if (!r || r.decoded.size() != 32)
            return QByteArray();
        return r.decoded;
    }();
    return key;
}

namespace {

// Seconds since the Unix epoch, the unit stored in the dt columns of citem and comment.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Builds a speaker record from a stored row: the stored name or the "Speaker <id>" fallback, and
// the colour derived from the id.
VoskSpeakerInfo speakerInfo(qint64 id, const QString& storedName)
{
    VoskSpeakerInfo s;
    s.id = id;
    s.name = VoskProDb::spkDisplayName(id, storedName);
    s.color = VoskProDb::spkColor(id);
    return s;
}

} // namespace

VoskProDb::VoskProDb(QObject* parent)
    : QObject(parent)
{}

// Destruction goes through close, so the log is checkpointed before the connection is dropped.
VoskProDb::~VoskProDb()
{
    close();
}

bool VoskProDb::isOpen() const
{
    return db != nullptr;
}

// Sets lastErr only on failure, so a later success keeps the previous message.
bool VoskProDb::checkOpen()
{
    if (db)
        return true;
    lastErr = QString::fromLatin1(kNotOpen);
    return false;
}

// The wrapper under every query. With no open database it returns `neutral` at once; otherwise it
// runs `work` on the connection and turns any std::exception into lastErr plus `neutral`. A caller
// thus sees a failure only as the neutral value or a false ok flag.
template <typename T, typename Work>
T VoskProDb::guarded(T neutral, Work&& work)
{
    if (!checkOpen())
        return neutral;
    try {
        return work(*db);
    } catch (const std::exception& e) {
        lastErr = QString::fromUtf8(e.what());
        return neutral;
    }
}

// For single statements: true once the statement ran, false with lastErr set otherwise.
bool VoskProDb::executeOne(const Sqlite3Sql& sql)
{
    return guarded(false, [&](Sqlite3DB& c) {
        c.executeThrow(sql);
        return true;
    });
}

// A call while already open returns true without looking at `path`.
bool VoskProDb::init(const QString& path)
{
    if (db)
        return true;
    const QByteArray& key = projectKey();
    if (key.size() != 32) {
        lastErr = QString::fromLatin1(kBadKey);
        return false;
    }
    // Whether the file existed decides both the open flags and whether a failure removes the files
    // afterwards.
    const bool existed = QFileInfo::exists(path);
    auto conn = std::make_unique<Sqlite3DB>();
    try {
        // An existing file is opened without SQLITE_OPEN_CREATE, and a missing one is created.
        conn->openThrow(path, key, existed ? SQLITE_OPEN_READWRITE : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
        sqlite3_busy_timeout(conn->handle, kBusyTimeoutMs);

        // The key is first checked on a read: a wrong key or a damaged file fails here.
        qint64 objects = 0;
        {
            Sqlite3Sql sql("select count(*) from sqlite_master");
            Sqlite3Cursor cur = conn->queryThrow(sql);
            // A count query yields exactly one row, so no row means the read itself failed; that
            // is reported with the connection's error.
            if (!cur.moveNext())
                throw Sqlite3Exception(conn->handle);
            objects = cur.getInt64(0);
        }
        // A file left empty by a crash right after its creation gets its schema as well.
        if (objects == 0) {
            // The commit is reached only when exec returns SQLITE_OK; a failing script throws
            // first and skips it.
            Sqlite3Transaction tr(*conn);
            QString err;
            const int rc = conn->exec(QString::fromLatin1(kSchema), err);
            if (rc != SQLITE_OK)
                throw Sqlite3Exception(rc, err.toUtf8());
            tr.commit();
        }
        QString ignored;
        // WAL lets export readers run beside the GUI writer. The result is ignored, so a file that
        // refuses WAL still opens in its current journal mode.
        conn->exec(QStringLiteral("PRAGMA journal_mode=WAL;"), ignored);
    } catch (const std::exception& e) {
        lastErr = QString::fromUtf8(e.what());
        // The connection is closed before the files are removed.
        conn.reset();
        if (!existed) {
            // Leave no half-made database behind for the next open to trust.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + QLatin1String(suffix));
        }
        return false;
    }
    // db is set only after every step succeeded, so isOpen never reports a half-opened connection.
    db = std::move(conn);
    return true;
}

// Asks SQLite to checkpoint the write-ahead log into the main file before closing. A call on a
// closed database returns at once.
void VoskProDb::close()
{
    if (!db)
        return;
    sqlite3_wal_checkpoint(db->handle, nullptr);
    db->close();
    db.reset();
}

// The largest segment end time over all items; 0 when the database is closed or the query throws.
float VoskProDb::lastSecs()
{
    return guarded(0.0f, [](Sqlite3DB& c) {
        Sqlite3Sql sql("select max(end) from vres");
        Sqlite3Cursor cur = c.queryThrow(sql);
        return cur.moveNext() ? float(cur.getDouble(0)) : 0.0f;
    });
}

// An empty name maps to id 0 without touching the database. Otherwise an item of that name whose
// status is not 1 is reused. When none exists, or all are finished, a new item with status 0 is
// inserted. Example: rows id 3 with status 1 and id 5 with status 0 give 5.
qint64 VoskProDb::findOrNewItem(const QString& name)
{
    if (name.isEmpty())
        return 0;
    return guarded(qint64(0), [&](Sqlite3DB& c) {
        {
            Sqlite3Sql sql("select id from item where name=? and (status is null or status <> 1) limit 1");
            sql.addTextParam(name);
            Sqlite3Cursor cur = c.queryThrow(sql);
            if (cur.moveNext())
                return cur.getInt64(0);
        }
        Sqlite3Row row;
        row["name"] = name;
        row["status"] = 0;
        c.executeThrow(row.insertSql(QStringLiteral("item"), {}, QStringLiteral("insert into")));
        return c.lastInsertId();
    });
}

// The newest item of that name by highest id, whatever its status. id and status stay 0 when none
// exists; true means only that the query ran.
bool VoskProDb::latestItem(const QString& name, qint64& id, int& status)
{
    id = 0;
    status = 0;
    return guarded(false, [&](Sqlite3DB& c) {
        Sqlite3Sql sql("select id, status from item where name=? order by id desc limit 1");
        sql.addTextParam(name);
        Sqlite3Cursor cur = c.queryThrow(sql);
        if (cur.moveNext()) {
            id = cur.getInt64(0);
            status = cur.getInt(1);
        }
        return true;
    });
}

// The start position goes into handled and the start time, in milliseconds, into total_msecs:
// 0.0126 s becomes 12.6 and then 13 after qRound64.
bool VoskProDb::setItemAudioStart(qint64 itemId, qint64 startPcm, double startSecs)
{
    Sqlite3Sql sql("update item set handled=?, total_msecs=? where id=?");
    sql.addInt64Param(startPcm);
    sql.addInt64Param(qRound64(startSecs * 1000));
    sql.addInt64Param(itemId);
    return executeOne(sql);
}

// out is reset first, so fields left at their defaults mean nothing was recorded. The start fields
// are filled only when handled is not NULL. endPcm is the largest fend among this item's segments
// and allEndPcm the largest among all segments.
bool VoskProDb::itemAudio(qint64 itemId, ItemAudio& out)
{
    out = ItemAudio();
    return guarded(false, [&](Sqlite3DB& c) {
        {
            Sqlite3Sql sql("select handled, total_msecs from item where id=?");
            sql.addInt64Param(itemId);
            Sqlite3Cursor cur = c.queryThrow(sql);
            if (cur.moveNext() && !cur.isNull(0)) {
                out.startPcm = cur.getInt64(0);
                out.startSecs = double(cur.getInt64(1)) / 1000;
            }
        }
        {
            Sqlite3Sql sql("select max(fend) from vres where item_id=?");
            sql.addInt64Param(itemId);
            Sqlite3Cursor cur = c.queryThrow(sql);
            if (cur.moveNext() && !cur.isNull(0))
                out.endPcm = cur.getInt64(0);
        }
        {
            Sqlite3Cursor cur = c.queryThrow(Sqlite3Sql("select max(fend) from vres"));
            if (cur.moveNext() && !cur.isNull(0))
                out.allEndPcm = cur.getInt64(0);
        }
        return true;
    });
}

// Status 1 marks the item finished, and findOrNewItem no longer reuses it.
bool VoskProDb::setItemSuc(qint64 itemId)
{
    Sqlite3Sql sql("update item set status=1 where id=?");
    sql.addInt64Param(itemId);
    return executeOne(sql);
}

// The segments and the item row go in one transaction; if either delete throws, commit is skipped.
bool VoskProDb::clearItemData(qint64 itemId)
{
    return guarded(false, [&](Sqlite3DB& c) {
        Sqlite3Transaction tr(c);
        Sqlite3Sql delSegs("delete from vres where item_id=?");
        delSegs.addInt64Param(itemId);
        c.executeThrow(delSegs);
        Sqlite3Sql delItem("delete from item where id=?");
        delItem.addInt64Param(itemId);
        c.executeThrow(delItem);
        tr.commit();
        return true;
    });
}

// The cast to unsigned keeps the index in range for negative ids: -1 becomes 2^64-1, which is 15
// modulo 55.
QString VoskProDb::spkColor(qint64 id)
{
    return QString::fromLatin1(kColors[quint64(id) % 55u]);
}

// Id 7 with an empty stored name becomes "Speaker 7".
QString VoskProDb::spkDisplayName(qint64 id, const QString& stored)
{
    if (!stored.isEmpty())
        return stored;
    return QStringLiteral("Speaker %1").arg(id);
}

// *ok turns true only after every row was read; on failure the list is empty and lastErr holds the
// reason.
QList<VoskSpeakerInfo> VoskProDb::speakers(bool* ok)
{
    if (ok)
        *ok = false;
    return guarded(QList<VoskSpeakerInfo>(), [&](Sqlite3DB& c) {
        QList<VoskSpeakerInfo> out;
        Sqlite3Sql sql("select * from speaker");
        Sqlite3Cursor cur = c.queryThrow(sql);
        while (cur.moveNext())
            out.append(speakerInfo(cur.getInt64(QStringLiteral("id")), cur.getText(QStringLiteral("name"))));
        if (ok)
            *ok = true;
        return out;
    });
}

// Speakers form two pools by frame count. A short utterance joins the first stored short speaker.
// A long one joins the first stored long speaker whose voiceprint lies nearer than
// kSpkMaxDistance. Without a match, a new speaker is inserted with this vector, its frame count
// and, when non-zero, the item id.
VoskSpeakerInfo VoskProDb::findOrNewSpeaker(const VoskSpk& spk, int frames, qint64 itemId)
{
    return guarded(VoskSpeakerInfo(), [&](Sqlite3DB& c) {
        const bool isShort = frames < kSpkShortFrames;
        const QByteArray vpJson = spkToJson(spk);
        {
            Sqlite3Sql sql(isShort ? "select * from speaker where frames < 500"
                                   : "select * from speaker where frames >= 500");
            Sqlite3Cursor cur = c.queryThrow(sql);
            while (cur.moveNext()) {
                // Short utterances carry too little voice to compare: they join the first short speaker.
                if (!isShort) {
                    const VoskSpk stored = spkFromJson(cur.getTextBytes(QStringLiteral("vp")));
                    // The negated less-than makes a NaN distance count as no match.
                    if (!(VoskSpkDistance(spk, stored) < kSpkMaxDistance))
                        continue;
                }
                const VoskSpeakerInfo s =
                    speakerInfo(cur.getInt64(QStringLiteral("id")), cur.getText(QStringLiteral("name")));
                // Keep the vector of the longest utterance heard from this speaker.
                if (cur.getInt64(QStringLiteral("frames")) < frames) {
                    Sqlite3Sql upd("update speaker set vp=?, frames=? where id=?");
                    upd.addTextBytesParam(vpJson);
                    upd.addIntParam(frames);
                    upd.addInt64Param(s.id);
                    c.executeThrow(upd);
                }
                return s;
            }
        }
        Sqlite3Row row;
        row["vp"] = QString::fromUtf8(vpJson);
        row["frames"] = frames;
        if (itemId != 0)
            row["item_id"] = itemId;
        c.executeThrow(row.insertSql(QStringLiteral("speaker"), {}, QStringLiteral("insert into")));
        // A new speaker has no stored name yet, so its display name is the fallback.
        return speakerInfo(c.lastInsertId(), QString());
    });
}

bool VoskProDb::updateSpeakerName(qint64 id, const QString& name)
{
    Sqlite3Sql sql("update speaker set name=? where id=?");
    sql.addTextParam(name);
    sql.addInt64Param(id);
    return executeOne(sql);
}

// Returns the new segment's row id, or 0 when the database is closed or the insert throws.
qint64 VoskProDb::insertSeg(const VoskProSeg& seg, const QString& rawWords, qint64 itemId)
{
    return guarded(qint64(0), [&](Sqlite3DB& c) {
        Sqlite3Row row;
        // Widened on purpose: the row binds only doubles as floating-point values.
        row["start"] = double(seg.start);
        row["end"] = double(seg.end);
        row["fstart"] = seg.fstart;
        row["fend"] = seg.fend;
        row["html"] = seg.html;
        row["raw_words"] = rawWords;
        row["spk_id"] = seg.spk_id;
        row["device"] = seg.device;
        row["item_id"] = itemId;
        c.executeThrow(row.insertSql(QStringLiteral("vres"), {}, QStringLiteral("insert into")));
        return c.lastInsertId();
    });
}

// An itemId above 0 selects that item's segments, 0 selects segments with item_id 0 or NULL, and a
// negative id selects every segment. Rows come back in id order.
QList<VoskProSeg> VoskProDb::segs(qint64 itemId, bool* ok)
{
    if (ok)
        *ok = false;
    return guarded(QList<VoskProSeg>(), [&](Sqlite3DB& c) {
        // Only the columns a segment holds: the recognised words of each are larger than the rest.
        Sqlite3Sql sql("select v.id,v.device,v.start,v.end,v.fstart,v.fend,v.html,v.spk_id,s.name,v.item_id"
                       " from vres as v left join speaker as s on s.id=v.spk_id");
        if (itemId > 0) {
            sql.appendSql(QStringLiteral(" where v.item_id=?"));
            sql.addInt64Param(itemId);
        } else if (itemId == 0) {
            sql.appendSql(QStringLiteral(" where (v.item_id=0 or v.item_id is null)"));
        }
        sql.appendSql(QStringLiteral(" order by v.id asc"));
        Sqlite3Cursor cur = c.queryThrow(sql);
        QHash<qint64, QString> names; // one display name per speaker, not one per segment
        QList<VoskProSeg> out;
        while (cur.moveNext()) {
            VoskProSeg s;
            s.id = cur.getInt64(0);
            s.device = cur.getInt(1);
            s.start = float(cur.getDouble(2));
            s.end = float(cur.getDouble(3));
            s.fstart = cur.getInt64(4);
            s.fend = cur.getInt64(5);
            s.html = cur.getText(6);
            s.spk_id = cur.getInt64(7);
            auto name = names.constFind(s.spk_id);
            if (name == names.constEnd())
                name = names.insert(s.spk_id, spkDisplayName(s.spk_id, cur.getText(8)));
            s.spk_name = *name;
            s.item_id = cur.getInt64(9);
            out.append(s);
        }
        if (ok)
            *ok = true;
        return out;
    });
}

// Stores only the part that BaseUtil::htmlBody returns from the markup.
bool VoskProDb::updateSegHtml(qint64 id, QString& html)
{
    // The caller's model must hold exactly what is stored, whatever happens below.
    html = BaseUtil::htmlBody(html);
    Sqlite3Sql sql("update vres set html=? where id=?");
    sql.addTextParam(html);
    sql.addInt64Param(id);
    return executeOne(sql);
}

bool VoskProDb::deleteSeg(qint64 id)
{
    Sqlite3Sql sql("delete from vres where id=?");
    sql.addInt64Param(id);
    return executeOne(sql);
}

// The inner join keeps only comment items whose segment still exists and adds that segment's item
// id. Newest first.
QList<CItemMap> VoskProDb::citems(bool* ok)
{
    if (ok)
        *ok = false;
    return guarded(QList<CItemMap>(), [&](Sqlite3DB& c) {
        Sqlite3Sql sql("select c.*, v.item_id from citem as c inner join vres as v on v.id=c.vres_id order by id desc");
        Sqlite3Cursor cur = c.queryThrow(sql);
        QList<CItemMap> out;
        while (cur.moveNext()) {
            CItemMap m;
            m.insert(QStringLiteral("id"), cur.getInt64(QStringLiteral("id")));
            m.insert(QStringLiteral("vres_id"), cur.getInt64(QStringLiteral("vres_id")));
            m.insert(QStringLiteral("type"), cur.getInt(QStringLiteral("type")));
            m.insert(QStringLiteral("text"), cur.getText(QStringLiteral("text")));
            m.insert(QStringLiteral("dt"), cur.getInt64(QStringLiteral("dt")));
            m.insert(QStringLiteral("item_id"), cur.getInt64(QStringLiteral("item_id")));
            out.append(m);
        }
        if (ok)
            *ok = true;
        return out;
    });
}

// Replies of one comment item, oldest first; each map also carries cid.
QVariantList VoskProDb::replies(qint64 cid, bool* ok)
{
    if (ok)
        *ok = false;
    return guarded(QVariantList(), [&](Sqlite3DB& c) {
        Sqlite3Sql sql("select * from comment where citem_id=? order by id asc");
        sql.addInt64Param(cid);
        Sqlite3Cursor cur = c.queryThrow(sql);
        QVariantList out;
        while (cur.moveNext()) {
            ReplyMap m;
            m.insert(QStringLiteral("id"), cur.getInt64(QStringLiteral("id")));
            m.insert(QStringLiteral("cid"), cid);
            m.insert(QStringLiteral("text"), cur.getText(QStringLiteral("text")));
            m.insert(QStringLiteral("dt"), cur.getInt64(QStringLiteral("dt")));
            out.append(m);
        }
        if (ok)
            *ok = true;
        return out;
    });
}

// Ids of 0 or below are refused before the database is touched, and lastErr stays unchanged.
bool VoskProDb::addReply(qint64 cid, const QString& text)
{
    if (cid <= 0)
        return false;
    return guarded(false, [&](Sqlite3DB& c) {
        Sqlite3Row row;
        row["citem_id"] = cid;
        row["text"] = text;
        row["dt"] = now();
        c.executeThrow(row.insertSql(QStringLiteral("comment"), {}, QStringLiteral("insert into")));
        return true;
    });
}

bool VoskProDb::deleteReply(qint64 id)
{
    Sqlite3Sql sql("delete from comment where id=?");
    sql.addInt64Param(id);
    return executeOne(sql);
}

// Empty text gives an empty map without touching the database. Otherwise the map has the keys
// citems produces. item_id comes from the segment and is 0 when that segment is missing.
CItemMap VoskProDb::addCItem(qint64 vresId, const QString& text, int type)
{
    if (text.isEmpty())
        return {};
    return guarded(CItemMap(), [&](Sqlite3DB& c) {
        // Read first, so that a failure leaves no item behind that the caller never heard of.
        qint64 itemId = 0;
        {
            Sqlite3Sql sql("select item_id from vres where id=?");
            sql.addInt64Param(vresId);
            Sqlite3Cursor cur = c.queryThrow(sql);
            if (cur.moveNext())
                itemId = cur.getInt64(0);
        }
        const qint64 dt = now();
        Sqlite3Row row;
        row["vres_id"] = vresId;
        row["text"] = text;
        row["dt"] = dt;
        row["type"] = type;
        c.executeThrow(row.insertSql(QStringLiteral("citem"), {}, QStringLiteral("insert into")));
        const qint64 id = c.lastInsertId();

        CItemMap m;
        m.insert(QStringLiteral("id"), id);
        m.insert(QStringLiteral("vres_id"), vresId);
        m.insert(QStringLiteral("type"), type);
        m.insert(QStringLiteral("text"), text);
        m.insert(QStringLiteral("dt"), dt);
        m.insert(QStringLiteral("item_id"), itemId);
        return m;
    });
}

// The item and its replies go in one transaction, so no reply is left pointing at a deleted item.
bool VoskProDb::deleteCItem(qint64 id)
{
    return guarded(false, [&](Sqlite3DB& c) {
        Sqlite3Transaction tr(c);
        Sqlite3Sql delItem("delete from citem where id=?");
        delItem.addInt64Param(id);
        c.executeThrow(delItem);
        Sqlite3Sql delReplies("delete from comment where citem_id=?");
        delReplies.addInt64Param(id);
        c.executeThrow(delReplies);
        tr.commit();
        return true;
    });
}
