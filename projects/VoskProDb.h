#pragma once

#include "projects/VoskProSeg.h"
#include "projects/VoskSpeakerInfo.h"
#include "speech/VoskResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class Sqlite3DB;
class Sqlite3Sql;

// One comment item: "id", "vres_id", "type" (1 highlight, 2 comment), "text", "dt" (seconds),
// "item_id" (the item of its segment, 0 for live capture).
using CItemMap = QVariantMap;
// One reply: "id", "cid", "text", "dt" (seconds).
using ReplyMap = QVariantMap;

// The encrypted database "data" of one project: items (converted files), segments, speakers,
// comment items and their replies.
//
// Every operation catches the SQLite layer's errors, keeps the message in `lastErr` and returns
// a neutral value (false, 0, an empty list or map, a speaker with id 0). Calls on an instance
// that is not open fail the same way with "database not open.".
//
// Not thread-safe: one instance belongs to one thread at a time; other threads open their own
// instance on the same file (WAL mode lets readers run beside the writer).
class VoskProDb : public QObject
{
    Q_OBJECT
public:
    explicit VoskProDb(QObject* parent = nullptr);
    ~VoskProDb() override;

    // Opens the database file at `path` (a project folder's "data"), creating it with its schema
    // when missing. Fails when the file cannot be read with the project key (wrong key, damage).
    // True at once when already open.
    bool init(const QString& path);
    // Checkpoints and closes the connection; nothing when not open.
    void close();
    bool isOpen() const;

    // The end of the latest segment in seconds, 0 when there is none.
    float lastSecs();

    // The unfinished item of that name, made if missing; 0 for an empty name.
    qint64 findOrNewItem(const QString& name);
    // The newest item of that name and its status; id 0 when there is none. False on failure.
    bool latestItem(const QString& name, qint64& id, int& status);

    // Where an item's audio lies in the PCM of "data.wav", for resuming its conversion.
    struct ItemAudio
    {
        qint64 startPcm = -1;  // the first byte of the file's audio; -1 when never recorded
        double startSecs = 0;  // the project time at that byte
        qint64 endPcm = -1;    // the end of the item's last stored segment; -1 when it has none
        qint64 allEndPcm = -1; // the end of the last stored segment of any item or run
    };
    // Kept in the item row ("handled": startPcm, "total_msecs": startSecs in milliseconds).
    bool setItemAudioStart(qint64 itemId, qint64 startPcm, double startSecs);
    bool itemAudio(qint64 itemId, ItemAudio& out);
    bool setItemSuc(qint64 itemId);
    // Deletes the item's segments and the item, in one transaction.
    bool clearItemData(qint64 itemId);

    // The reads below set `ok` (when given) to false on failure, which an empty list cannot tell.
    QList<VoskSpeakerInfo> speakers(bool* ok = nullptr);
    // The speaker of an utterance, by voice vector and frame count; made when none matches.
    VoskSpeakerInfo findOrNewSpeaker(const VoskSpk& spk, int frames, qint64 itemId);
    bool updateSpeakerName(qint64 id, const QString& name);

    // Stores `seg` (its id and spk_name are ignored) under `itemId`; returns the new id.
    qint64 insertSeg(const VoskProSeg& seg, const QString& rawWords, qint64 itemId);
    // Segments in id order: all for a negative itemId, live capture for 0, else that item's.
    QList<VoskProSeg> segs(qint64 itemId, bool* ok = nullptr);
    // Normalises `html` (written back to the caller, also when the update fails) and stores it.
    bool updateSegHtml(qint64 id, QString& html);
    bool deleteSeg(qint64 id);

    // Comment items whose segment exists, newest first.
    QList<CItemMap> citems(bool* ok = nullptr);
    // Replies of one comment item, oldest first; each element is a ReplyMap.
    QVariantList replies(qint64 cid, bool* ok = nullptr);
    bool addReply(qint64 cid, const QString& text);
    bool deleteReply(qint64 id);
    // An empty text gives an empty map and stores nothing.
    CItemMap addCItem(qint64 vresId, const QString& text, int type);
    // Deletes the comment item and its replies, in one transaction.
    bool deleteCItem(qint64 id);

    // One of 55 fixed colours, by id modulo 55.
    static QString spkColor(qint64 id);
    // "Speaker <id>" unless the stored name is non-empty.
    static QString spkDisplayName(qint64 id, const QString& stored);

    // The build's project key, decoded once per process; empty when it is not 32 bytes of base64.
    static const QByteArray& projectKey();

    // The message of the last failure; success leaves it as it was.
    QString lastErr;

private:
    bool checkOpen();
    // Runs `work` on the open connection. A closed database or a failure of the SQLite layer
    // gives `neutral`, with the message in lastErr.
    template <typename T, typename Work>
    T guarded(T neutral, Work&& work);
    // Runs one statement under the guard.
    bool executeOne(const Sqlite3Sql& sql);

    std::unique_ptr<Sqlite3DB> db;
};
