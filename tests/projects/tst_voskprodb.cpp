/*
 * Exercises VoskProDb against a real encrypted SQLite file in a fresh temporary folder per test.
 * It covers the schema and WAL mode on creation, refusal of unreadable files, items, segments with
 * their speakers and filters, comment items with replies, atomic two-statement deletes, every call
 * on a closed object, and a reader thread beside a writer. Each test opens its own VoskProDb.
 * Where a test must see or alter the file directly, it also opens a raw connection from rawOpen,
 * whose busy timeout waits out the tested connection's locks. Failures show as a false, zero or
 * empty return plus the text in lastErr.
 */
#include "foundation/BaseUtil.h"
#include "foundation/Sqlite3Cursor.h"
#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Exception.h"
#include "foundation/Sqlite3Sql.h"
#include "projects/VoskProDb.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>

using DbCall = std::function<bool(VoskProDb&)>;
// Lets a data column hold a call to make on a closed database; each call returns true when it
// reported failure as expected.
Q_DECLARE_METATYPE(DbCall)

namespace {

// A second connection of the test's own, to look at and tamper with the file.
std::unique_ptr<Sqlite3DB> rawOpen(const QString& path, const QByteArray& key = VoskProDb::projectKey())
{
    auto db = std::make_unique<Sqlite3DB>();
    // CREATE lets a test make a file of its own, as unreadableFileFailsInit does with another key.
    db->openThrow(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_busy_timeout(db->handle, 5000);
    return db;
}

// The first column of the first row, or -1 when there is no row; a failing statement throws.
qint64 scalar(Sqlite3DB& db, const char* sql)
{
    Sqlite3Sql q(sql);
    Sqlite3Cursor cur = db.queryThrow(q);
    return cur.moveNext() ? cur.getInt64(0) : -1;
}

// A null string when there is no row.
QString text(Sqlite3DB& db, const char* sql)
{
    Sqlite3Sql q(sql);
    Sqlite3Cursor cur = db.queryThrow(q);
    return cur.moveNext() ? cur.getText(0) : QString();
}

// A failing statement fails the test with SQLite's message.
void run(Sqlite3DB& db, const QString& sql)
{
    QString err;
    QVERIFY2(db.exec(sql, err) == SQLITE_OK, qPrintable(err));
}

VoskProSeg seg(float start, float end, qint64 spk, int device = 2)
{
    VoskProSeg s;
    s.device = device;
    s.html = QStringLiteral(" word");
    s.start = start;
    s.end = end;
    // Frame positions are the seconds times 32000, truncated.
    s.fstart = qint64(start * 32000);
    s.fend = qint64(end * 32000);
    s.spk_id = spk;
    return s;
}

// Ids in the order the database returned them.
QList<qint64> segIds(const QList<VoskProSeg>& segs)
{
    QList<qint64> out;
    for (const VoskProSeg& s : segs)
        out.append(s.id);
    return out;
}

} // namespace

class TstVoskProDb : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newDatabaseHasSchema();
    void initTwiceKeepsOneConnection();
    void unreadableFileFailsInit_data();
    void unreadableFileFailsInit();
    void emptyExistingFileGetsSchema();
    void missingFolderFailsInit();
    void findOrNewItem();
    void insertSegKeepsValues();
    void segsFilters_data();
    void segsFilters();
    void speakersAndNames();
    void spkColor_data();
    void spkColor();
    void deleteSegHidesItsCItems();
    void citemsAndReplies();
    void twoStatementOpsAreAtomic_data();
    void twoStatementOpsAreAtomic();
    void clearItemDataRemovesItemAndSegments();
    void updateSegHtmlHandsBackBody();
    void callsWhenNotOpen_data();
    void callsWhenNotOpen();
    void readerBesideWriter();

private:
    // Recreated for each test, so every test starts without a database file; m_path is a name
    // inside it that init has to create.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TstVoskProDb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("data"));
}

void TstVoskProDb::cleanup()
{
    m_dir.reset();
}

void TstVoskProDb::newDatabaseHasSchema()
{
    {
        VoskProDb db;
        QVERIFY2(db.init(m_path), qPrintable(db.lastErr));
        QCOMPARE(db.lastSecs(), 0.0f);
        QVERIFY(db.lastErr.isEmpty());

        auto raw = rawOpen(m_path);
        // WAL mode lets a reader run beside a writer, which readerBesideWriter relies on.
        QCOMPARE(text(*raw, "PRAGMA journal_mode"), QStringLiteral("wal"));
        QCOMPARE(scalar(*raw, "select count(*) from sqlite_master where type='table' and name in "
                              "('item','vres','speaker','citem','comment','settings')"),
                 6);
        QCOMPARE(scalar(*raw, "select count(*) from sqlite_master where type='index' and name in "
                              "('idx_citem_vres_id','idx_comment_citem_id')"),
                 2);
        // The write-ahead file exists while the connection is open.
        QVERIFY(QFileInfo::exists(m_path + "-wal"));
    }
    // Encrypted: the file does not open without the key.
    auto plain = rawOpen(m_path, QByteArray());
    // Opening without a key succeeds; the first read is what fails and throws.
    QVERIFY_EXCEPTION_THROWN(scalar(*plain, "select count(*) from sqlite_master"), Sqlite3Exception);
}

void TstVoskProDb::initTwiceKeepsOneConnection()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    const QString other = m_dir->filePath(QStringLiteral("other"));
    // A second init on an open object succeeds but keeps the first connection: no file appears at
    // the new path, and the item goes into the first file.
    QVERIFY(db.init(other));
    QVERIFY(!QFileInfo::exists(other));
    QVERIFY(db.findOrNewItem(QStringLiteral("file:///a.mp3")) > 0);
    db.close();
    auto raw = rawOpen(m_path);
    QCOMPARE(scalar(*raw, "select count(*) from item"), 1);
}

void TstVoskProDb::unreadableFileFailsInit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another key") << "key";
    QTest::newRow("not a database") << "garbage";
}

// Each row leaves a file init cannot read: one encrypted with another 32-byte key, or 8192
// repeated bytes.
void TstVoskProDb::unreadableFileFailsInit()
{
    QFETCH(QString, kind);
    if (kind == "key") {
        auto raw = rawOpen(m_path, QByteArray(32, 'k'));
        run(*raw, "create table t(x); insert into t values(1);");
    } else {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x5a'));
    }
    // The file's bytes are read before init, to show afterwards that init wrote nothing to it.
    const QByteArray before = [this] {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    VoskProDb db;
    QVERIFY(!db.init(m_path));
    QVERIFY(!db.isOpen());
    QVERIFY(!db.lastErr.isEmpty());
    // The error text must not carry the project key.
    QVERIFY(!db.lastErr.contains(QString::fromLatin1(SONAVERT_PRODB_KEY)));
    // A failed init leaves the object closed, so later calls fail with the fixed message.
    QCOMPARE(db.insertSeg(seg(0, 1, 1), QString(), 0), 0);
    QCOMPARE(db.lastErr, QStringLiteral("database not open."));
    // Someone else's file is left as it was.
    QFile f(m_path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// A zero-length file is treated as new and gets the schema.
void TstVoskProDb::emptyExistingFileGetsSchema()
{
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    VoskProDb db;
    QVERIFY2(db.init(m_path), qPrintable(db.lastErr));
    QVERIFY(db.insertSeg(seg(0, 1, 1), QString(), 0) > 0);
}

void TstVoskProDb::missingFolderFailsInit()
{
    VoskProDb db;
    // The parent folder is not created for the file, so init fails.
    QVERIFY(!db.init(m_dir->filePath(QStringLiteral("gone/data"))));
    QVERIFY(!db.lastErr.isEmpty());
    QVERIFY(!db.isOpen());
}

void TstVoskProDb::findOrNewItem()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    auto raw = rawOpen(m_path);

    // An empty name makes no row and returns 0.
    QCOMPARE(db.findOrNewItem(QString()), 0);
    QCOMPARE(scalar(*raw, "select count(*) from item"), 0);

    // Quotes of both kinds must not break storing or finding the name.
    const QString a = QStringLiteral("file:///media/talk's \"one\".mp3");
    const qint64 first = db.findOrNewItem(a);
    QVERIFY(first > 0);
    QCOMPARE(db.findOrNewItem(a), first);
    // A new item starts with status 0, counted as unfinished.
    QCOMPARE(scalar(*raw, "select status from item"), 0);
    const qint64 b = db.findOrNewItem(QStringLiteral("file:///media/two.mp3"));
    QVERIFY(b != first);

    // A finished item is never reused.
    QVERIFY(db.setItemSuc(first));
    const qint64 again = db.findOrNewItem(a);
    // The replacement gets a larger id than any item before it.
    QVERIFY(again != first && again > b);
    QCOMPARE(db.findOrNewItem(a), again);

    // NULL status counts as unfinished.
    run(*raw, "insert into item(name) values('file:///old.wav')");
    const qint64 old = scalar(*raw, "select id from item where name='file:///old.wav'");
    QCOMPARE(db.findOrNewItem(QStringLiteral("file:///old.wav")), old);
}

void TstVoskProDb::insertSegKeepsValues()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    VoskProSeg s = seg(1.25f, 3.5f, 7, 1);
    s.fstart = qint64(5) << 33; // beyond 32 bits
    s.fend = s.fstart + 1000;
    s.html = QStringLiteral("<b> it's</b>");
    // insertSeg ignores the record's id and spk_name: the row gets a fresh id, and the name is
    // looked up from the speaker.
    s.id = 999;
    s.spk_name = QStringLiteral("ignored");
    const qint64 id = db.insertSeg(s, QStringLiteral("[\n]\n"), 4);
    QVERIFY(id > 0 && id != 999);
    // lastSecs gives the end time of the latest segment, 3.5 here.
    QCOMPARE(db.lastSecs(), 3.5f);

    const QList<VoskProSeg> all = db.segs(-1);
    QCOMPARE(all.size(), 1);
    const VoskProSeg& r = all.first();
    QCOMPARE(r.id, id);
    QCOMPARE(r.device, 1);
    QCOMPARE(r.start, 1.25f);
    QCOMPARE(r.end, 3.5f);
    QCOMPARE(r.fstart, s.fstart);
    QCOMPARE(r.fend, s.fend);
    QCOMPARE(r.html, s.html);
    QCOMPARE(r.spk_id, qint64(7));
    // No speaker 7 exists, so the default name built from the id is given.
    QCOMPARE(r.spk_name, QStringLiteral("Speaker 7"));
    QCOMPARE(r.item_id, qint64(4)); // the argument, not the record's field

    auto raw = rawOpen(m_path);
    // The second argument of insertSeg is stored as the segment's raw_words.
    QCOMPARE(text(*raw, "select raw_words from vres"), QStringLiteral("[\n]\n"));
}

void TstVoskProDb::segsFilters_data()
{
    QTest::addColumn<qint64>("filter");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QStringList>("names");

    // Fixture: 1 live (item 0, Alice), 2 item 5 (unnamed speaker 2), 3 item NULL (missing
    // speaker 42), 4 item 7 (Alice), 5 item 5 (speaker named "").
    QTest::newRow("-1 all") << qint64(-1) << QList<qint64>{1, 2, 3, 4, 5}
                            << QStringList{"Alice", "Speaker 2", "Speaker 42", "Alice", "Speaker 3"};
    // Filter 0 takes live capture, stored as item 0, together with segments whose item is NULL.
    QTest::newRow("0 live capture and NULL") << qint64(0) << QList<qint64>{1, 3} << QStringList{"Alice", "Speaker 42"};
    QTest::newRow("item 5") << qint64(5) << QList<qint64>{2, 5} << QStringList{"Speaker 2", "Speaker 3"};
    QTest::newRow("item 7") << qint64(7) << QList<qint64>{4} << QStringList{"Alice"};
    QTest::newRow("unknown item") << qint64(99) << QList<qint64>{} << QStringList{};
}

void TstVoskProDb::segsFilters()
{
    QFETCH(qint64, filter);
    QFETCH(QList<qint64>, ids);
    QFETCH(QStringList, names);

    VoskProDb db;
    QVERIFY(db.init(m_path));
    // {1,0} and {0,1} are orthogonal long voices, so they give two speakers; the short empty
    // vector finds no short speaker and makes a third.
    const qint64 alice = db.findOrNewSpeaker({1, 0}, 600, 0).id;
    const qint64 two = db.findOrNewSpeaker({0, 1}, 600, 0).id;
    const qint64 three = db.findOrNewSpeaker({}, 100, 0).id;
    QCOMPARE(alice, 1);
    QCOMPARE(two, 2);
    QCOMPARE(three, 3);
    QVERIFY(db.updateSpeakerName(alice, QStringLiteral("Alice")));
    // Speaker 3's name is set to an empty string, and segs still gives the default name for it.
    QVERIFY(db.updateSpeakerName(three, QString()));
    QCOMPARE(db.insertSeg(seg(0, 1, alice), QString(), 0), 1);
    QCOMPARE(db.insertSeg(seg(1, 2, two), QString(), 5), 2);
    // Speaker 42 does not exist, yet the segment is stored and listed.
    QCOMPARE(db.insertSeg(seg(2, 3, 42), QString(), 0), 3);
    QCOMPARE(db.insertSeg(seg(3, 4, alice), QString(), 7), 4);
    QCOMPARE(db.insertSeg(seg(4, 5, three), QString(), 5), 5);
    {
        auto raw = rawOpen(m_path);
        // The raw connection writes a NULL item, which the API itself cannot do.
        run(*raw, "update vres set item_id=NULL where id=3");
    }

    const QList<VoskProSeg> got = db.segs(filter);
    // Segments come back in id order.
    QCOMPARE(segIds(got), ids);
    QStringList gotNames;
    for (const VoskProSeg& s : got)
        gotNames << s.spk_name;
    QCOMPARE(gotNames, names);
    QVERIFY(db.lastErr.isEmpty());
}

void TstVoskProDb::speakersAndNames()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    // Orthogonal voices: every one is a speaker of its own.
    for (int i = 0; i < 56; ++i) {
        // Unit vectors along each of the 56 axes are all at distance 1 from each other, above 0.5.
        VoskSpk v(56, 0.0f);
        v[i] = 1;
        QCOMPARE(db.findOrNewSpeaker(v, 600, 0).id, qint64(i + 1));
    }
    QVERIFY(db.updateSpeakerName(2, QStringLiteral("Bob")));
    QList<VoskSpeakerInfo> list = db.speakers();
    QCOMPARE(list.at(0).id, 1);
    QCOMPARE(list.at(0).name, QStringLiteral("Speaker 1"));
    QCOMPARE(list.at(0).color, QStringLiteral("#010101"));
    QCOMPARE(list.at(1).name, QStringLiteral("Bob"));
    QCOMPARE(list.size(), 56);
    QCOMPARE(list.at(55).id, 56);
    // Colours repeat every 55 ids, so id 56 shares speaker 1's colour.
    QCOMPARE(list.at(55).color, QStringLiteral("#010101"));

    // Renamed to empty: back to the default name.
    QVERIFY(db.updateSpeakerName(2, QString()));
    list = db.speakers();
    QCOMPARE(list.at(1).name, QStringLiteral("Speaker 2"));
    // speakers lists by ascending id.
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(list.at(i - 1).id < list.at(i).id);
}

// Colours come from a cycle of 55 entries indexed by the id: 55 gives the same as 0 and 56 the
// same as 1, and -1 is read as an unsigned number before the cycle.
void TstVoskProDb::spkColor_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("color");
    QTest::newRow("0") << qint64(0) << "#A22A2B";
    QTest::newRow("1") << qint64(1) << "#010101";
    QTest::newRow("10") << qint64(10) << "#A01EF0";
    QTest::newRow("33") << qint64(33) << "#2090FF";
    QTest::newRow("54 last") << qint64(54) << "#81FFD5";
    QTest::newRow("55 wraps") << qint64(55) << "#A22A2B";
    QTest::newRow("56") << qint64(56) << "#010101";
    QTest::newRow("-1 as unsigned") << qint64(-1) << "#FF8248";
}

void TstVoskProDb::spkColor()
{
    QFETCH(qint64, id);
    QFETCH(QString, color);
    QCOMPARE(VoskProDb::spkColor(id), color);
}

void TstVoskProDb::deleteSegHidesItsCItems()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    const qint64 s1 = db.insertSeg(seg(0, 1, 1), QString(), 0);
    const qint64 s2 = db.insertSeg(seg(1, 2, 1), QString(), 3);
    const qint64 h1 = db.addCItem(s1, QStringLiteral("first"), 1).value("id").toLongLong();
    const qint64 c2 = db.addCItem(s2, QStringLiteral("second"), 2).value("id").toLongLong();
    QVERIFY(h1 > 0 && c2 > h1);
    QCOMPARE(db.citems().size(), 2);

    // Both citem rows stay in the table, but citems no longer lists the one whose segment was
    // deleted.
    QVERIFY(db.deleteSeg(s1));
    const QList<CItemMap> left = db.citems();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().value("id").toLongLong(), c2);
    QCOMPARE(segIds(db.segs(-1)), QList<qint64>{s2});
    auto raw = rawOpen(m_path);
    QCOMPARE(scalar(*raw, "select count(*) from citem"), 2);
}

void TstVoskProDb::citemsAndReplies()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    const qint64 live = db.insertSeg(seg(0, 1, 1), QString(), 0);
    const qint64 conv = db.insertSeg(seg(1, 2, 1), QString(), 9);

    // An empty text makes no item and returns an empty map.
    QVERIFY(db.addCItem(live, QString(), 1).isEmpty());
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const CItemMap hl = db.addCItem(live, QStringLiteral("look <here>"), 1);
    const CItemMap cm = db.addCItem(conv, QStringLiteral("a comment"), 2);
    QCOMPARE(hl.value("vres_id").toLongLong(), live);
    QCOMPARE(hl.value("type").toInt(), 1);
    QCOMPARE(hl.value("text").toString(), QStringLiteral("look <here>"));
    // item_id is taken from the segment: 0 for the live one, 9 for the other.
    QCOMPARE(hl.value("item_id").toLongLong(), 0);
    QCOMPARE(cm.value("item_id").toLongLong(), 9);
    // dt is in seconds since the epoch, at least the time read before the call.
    QVERIFY(hl.value("dt").toLongLong() >= before);
    // An item for a segment that does not exist is stored but never listed.
    QVERIFY(db.addCItem(12345, QStringLiteral("orphan"), 2).value("id").toLongLong() > 0);

    const QList<CItemMap> items = db.citems();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0), cm); // newest first, same map as handed out
    QCOMPARE(items.at(1), hl);

    const qint64 cid = cm.value("id").toLongLong();
    db.lastErr = QStringLiteral("untouched");
    // Id 0 is refused before any statement runs, so lastErr keeps its earlier text.
    QVERIFY(!db.addReply(0, QStringLiteral("x")));
    QCOMPARE(db.lastErr, QStringLiteral("untouched"));
    QVERIFY(db.addReply(cid, QStringLiteral("one")));
    QVERIFY(db.addReply(cid, QStringLiteral("two")));
    // Replies come oldest first, each carrying its parent item's id as cid.
    QVariantList reps = db.replies(cid);
    QCOMPARE(reps.size(), 2);
    QCOMPARE(reps.at(0).toMap().value("text").toString(), QStringLiteral("one"));
    QCOMPARE(reps.at(1).toMap().value("text").toString(), QStringLiteral("two"));
    QCOMPARE(reps.at(0).toMap().value("cid").toLongLong(), cid);
    QVERIFY(reps.at(0).toMap().value("dt").toLongLong() >= before);

    QVERIFY(db.deleteReply(reps.at(0).toMap().value("id").toLongLong()));
    reps = db.replies(cid);
    QCOMPARE(reps.size(), 1);
    QCOMPARE(reps.at(0).toMap().value("text").toString(), QStringLiteral("two"));

    // deleteCItem removes the item's replies as well, leaving the comment table empty.
    QVERIFY(db.deleteCItem(cid));
    QCOMPARE(db.citems().size(), 1);
    QVERIFY(db.replies(cid).isEmpty());
    auto raw = rawOpen(m_path);
    QCOMPARE(scalar(*raw, "select count(*) from comment"), 0);
}

// A trigger added through the raw connection aborts one of the two statements with "blocked"; the
// row's name says which.
void TstVoskProDb::twoStatementOpsAreAtomic_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("deleteCItem, replies fail")
        << "deleteCItem"
        << "CREATE TRIGGER t BEFORE DELETE ON comment BEGIN SELECT RAISE(ABORT,'blocked'); END";
    QTest::newRow("clearItemData, item fails")
        << "clearItemData"
        << "CREATE TRIGGER t BEFORE DELETE ON item BEGIN SELECT RAISE(ABORT,'blocked'); END";
}

void TstVoskProDb::twoStatementOpsAreAtomic()
{
    QFETCH(QString, op);
    QFETCH(QString, trigger);
    VoskProDb db;
    QVERIFY(db.init(m_path));
    const qint64 item = db.findOrNewItem(QStringLiteral("file:///x.wav"));
    const qint64 s = db.insertSeg(seg(0, 1, 1), QString(), item);
    const qint64 cid = db.addCItem(s, QStringLiteral("c"), 2).value("id").toLongLong();
    QVERIFY(db.addReply(cid, QStringLiteral("r")));
    {
        auto raw = rawOpen(m_path);
        run(*raw, trigger);
    }
    // The failure message is the trigger's RAISE text.
    const bool ok = op == "deleteCItem" ? db.deleteCItem(cid) : db.clearItemData(item);
    QVERIFY(!ok);
    QCOMPARE(db.lastErr, QStringLiteral("blocked"));
    // Nothing of the first statement stays.
    QCOMPARE(db.citems().size(), 1);
    QCOMPARE(db.replies(cid).size(), 1);
    QCOMPARE(db.segs(item).size(), 1);
    QCOMPARE(db.findOrNewItem(QStringLiteral("file:///x.wav")), item);
    // The connection is usable afterwards (no transaction left open).
    QVERIFY(db.insertSeg(seg(1, 2, 1), QString(), 0) > 0);
    auto raw = rawOpen(m_path);
    QCOMPARE(scalar(*raw, "select count(*) from vres"), 2);
}

void TstVoskProDb::clearItemDataRemovesItemAndSegments()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    const qint64 item = db.findOrNewItem(QStringLiteral("file:///x.wav"));
    const qint64 keep = db.insertSeg(seg(0, 1, 1), QString(), 0);
    db.insertSeg(seg(1, 2, 1), QString(), item);
    db.insertSeg(seg(2, 3, 1), QString(), item);
    QVERIFY(db.clearItemData(item));
    QCOMPARE(segIds(db.segs(-1)), QList<qint64>{keep});
    // The item row is gone as well, so asking for the same name makes a new item.
    QVERIFY(db.findOrNewItem(QStringLiteral("file:///x.wav")) != item);
}

// updateSegHtml takes the HTML by reference and replaces it with the body that htmlBody extracts;
// that is the form which is stored and which segs gives back.
void TstVoskProDb::updateSegHtmlHandsBackBody()
{
    VoskProDb db;
    QVERIFY(db.init(m_path));
    const qint64 id = db.insertSeg(seg(0, 1, 1), QString(), 0);
    const QString editor = QStringLiteral("<html><head><style>p{}</style></head><body style=\"x\">"
                                          "<p>a &amp; b<br/>c</p></body></html>");
    QString html = editor;
    QVERIFY(db.updateSegHtml(id, html));
    QCOMPARE(html, BaseUtil::htmlBody(editor));
    QVERIFY(!html.contains(QStringLiteral("body")) && html.contains(QStringLiteral("&amp; b<br/>")));
    QCOMPARE(db.segs(-1).first().html, html);

    // Written back even when the store fails.
    db.close();
    const QString fragment = QStringLiteral("<html><body><p>x</p></body></html>");
    QString again = fragment;
    QVERIFY(!db.updateSegHtml(id, again));
    QCOMPARE(again, BaseUtil::htmlBody(fragment));
    QVERIFY(again != fragment);
    QCOMPARE(db.lastErr, QStringLiteral("database not open."));
}

// Every public call made on a closed object, each paired with the value it must return: 0, false,
// an empty list or map, or an empty speaker.
void TstVoskProDb::callsWhenNotOpen_data()
{
    QTest::addColumn<DbCall>("call");
    using F = DbCall;
    QTest::newRow("lastSecs") << F([](VoskProDb& d) { return d.lastSecs() == 0.0f; });
    QTest::newRow("findOrNewItem") << F([](VoskProDb& d) { return d.findOrNewItem("file:///a") == 0; });
    QTest::newRow("setItemSuc") << F([](VoskProDb& d) { return !d.setItemSuc(1); });
    QTest::newRow("clearItemData") << F([](VoskProDb& d) { return !d.clearItemData(1); });
    QTest::newRow("speakers") << F([](VoskProDb& d) { return d.speakers().isEmpty(); });
    QTest::newRow("findOrNewSpeaker") << F([](VoskProDb& d) {
        const VoskSpeakerInfo s = d.findOrNewSpeaker({1, 2}, 600, 0);
        return s.id == 0 && s.name.isEmpty() && s.color.isEmpty();
    });
    QTest::newRow("updateSpeakerName") << F([](VoskProDb& d) { return !d.updateSpeakerName(1, "x"); });
    QTest::newRow("insertSeg") << F([](VoskProDb& d) { return d.insertSeg(seg(0, 1, 1), {}, 0) == 0; });
    QTest::newRow("segs") << F([](VoskProDb& d) { return d.segs(-1).isEmpty(); });
    QTest::newRow("deleteSeg") << F([](VoskProDb& d) { return !d.deleteSeg(1); });
    QTest::newRow("citems") << F([](VoskProDb& d) { return d.citems().isEmpty(); });
    QTest::newRow("replies") << F([](VoskProDb& d) { return d.replies(1).isEmpty(); });
    QTest::newRow("addReply") << F([](VoskProDb& d) { return !d.addReply(1, "x"); });
    QTest::newRow("deleteReply") << F([](VoskProDb& d) { return !d.deleteReply(1); });
    QTest::newRow("addCItem") << F([](VoskProDb& d) { return d.addCItem(1, "x", 1).isEmpty(); });
    QTest::newRow("deleteCItem") << F([](VoskProDb& d) { return !d.deleteCItem(1); });
}

void TstVoskProDb::callsWhenNotOpen()
{
    QFETCH(DbCall, call);
    // Checked on an object never opened, and on one that was opened, written and closed twice.
    VoskProDb never;
    QVERIFY(call(never));
    QCOMPARE(never.lastErr, QStringLiteral("database not open."));

    VoskProDb closed;
    QVERIFY(closed.init(m_path));
    QVERIFY(closed.insertSeg(seg(0, 1, 1), QString(), 1) > 0);
    closed.close();
    closed.close(); // a second close is harmless
    QVERIFY(call(closed));
    QCOMPARE(closed.lastErr, QStringLiteral("database not open."));
}

// A second VoskProDb on another thread lists the segments in a loop while this thread adds 300
// speaker lookups and segments. The reader must never get an error, must read at least once, and
// must never see the count go down.
void TstVoskProDb::readerBesideWriter()
{
    VoskProDb writer;
    QVERIFY(writer.init(m_path));
    constexpr int kSegs = 300;
    std::atomic<bool> done{false};
    QString readerErr;
    int reads = 0;
    bool shrank = false;

    // Released once the reader has tried to open, so the writes cannot finish before it is
    // reading.
    QSemaphore opened;
    QThread* reader = QThread::create([&] {
        VoskProDb db;
        const bool ok = db.init(m_path);
        opened.release();
        if (!ok) {
            readerErr = db.lastErr;
            return;
        }
        int last = 0;
        do {
            const int n = db.segs(-1).size();
            if (!db.lastErr.isEmpty()) {
                readerErr = db.lastErr;
                return;
            }
            shrank = shrank || n < last;
            last = n;
            ++reads;
        } while (!done.load());
    });
    reader->start();
    opened.acquire(); // the writes must overlap the reads
    for (int i = 0; i < kSegs; ++i) {
        // Each round also touches the speaker table, so two tables change under the reader.
        const qint64 spk = writer.findOrNewSpeaker({float(i % 3), 1, 0}, 600, 0).id;
        QVERIFY2(writer.insertSeg(seg(i, i + 1, spk), QString(), 0) > 0, qPrintable(writer.lastErr));
    }
    // The reader stops after finishing its current pass.
    done = true;
    QVERIFY(reader->wait(30000));
    delete reader;
    // readerErr, reads and shrank are read only after wait, which orders these reads after the
    // thread's writes.
    QVERIFY2(readerErr.isEmpty(), qPrintable(readerErr));
    QVERIFY(reads > 0);
    QVERIFY(!shrank);
    QCOMPARE(writer.segs(-1).size(), kSegs);
}

QTEST_GUILESS_MAIN(TstVoskProDb)
#include "tst_voskprodb.moc"
