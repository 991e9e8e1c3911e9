// Stores 20,000 transcript segments of 8 speakers in an encrypted project database through
// VoskProDb, one insert per segment as recognition delivers them, and reads them all back with
// segs(-1). Then the same work on the library's C interface: the same key, WAL journal, schema,
// values and per-segment commits, with one statement prepared once and reused, and the rows
// read into the same records. Prints the times per segment and the ratio (target <= 1.5).

#include "projects/VoskProDb.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSegs = 20000;
constexpr int kSpeakers = 8;
// Each of the three rounds writes fresh database files for both sides, so no run reuses another's
// data.
constexpr int kRounds = 3;
// The limit applies to the total time, inserts plus the read: VoskProDb's total divided by the C
// interface's total. main returns 1 when it is exceeded.
constexpr double kLimit = 1.5;

// Both sides get the same input. rawWords[i] is the word list stored with segs[i], so the two
// vectors keep the same length and order.
struct Input
{
    QVector<VoskSpk> voices;
    QVector<VoskProSeg> segs;
    QVector<QString> rawWords;
};

// Times are in nanoseconds. The checksum is computed over the rows read back, so the two sides can
// be compared without holding both lists.
struct Result
{
    qint64 insertNs = 0;
    qint64 readNs = 0;
    qint64 checksum = 0;
};

// The generator has the fixed seed 42, so every run and both sides see the same speaker vectors.
// Segment 3, for example, gets start 6.0, end 7.8, fstart 192000, fend 249600 and spk_id 4 (3 % 8
// + 1).
Input makeInput()
{
    QRandomGenerator rnd(42);
    Input in;
    for (int s = 0; s < kSpeakers; ++s) {
        // Voice s is 10 on axis s of 128 and 0 elsewhere, plus noise below 0.1 on each axis, so no
        // two voices can be matched to one speaker.
        VoskSpk v(128, 0.0f);
        v[s] = 10.0f; // far apart, so each voice is a speaker of its own
        for (float& x : v)
            x += float(rnd.generateDouble()) * 0.1f;
        in.voices.append(v);
    }
    for (int i = 0; i < kSegs; ++i) {
        VoskProSeg seg;
        seg.device = 2;
        seg.start = float(i) * 2.0f;
        seg.end = seg.start + 1.8f;
        seg.fstart = qint64(i) * 64000;
        seg.fend = seg.fstart + 57600;
        seg.spk_id = i % kSpeakers + 1;
        seg.html = QStringLiteral(" the quick brown fox<br/> jumps over the lazy dog %1").arg(i);
        in.segs.append(seg);
        in.rawWords.append(QStringLiteral("[\n    {\n        \"conf\": 1,\n        \"end\": %1,\n"
                                          "        \"pre\": 0,\n        \"start\": %2,\n"
                                          "        \"word\": \"fox\"\n    }\n]\n")
                               .arg(double(seg.end))
                               .arg(double(seg.start)));
    }
    return in;
}

// Equal sums need equal ids, frame starts, speaker ids, html lengths, speaker-name lengths and
// whole seconds of end on both sides. The raw side's fallback name therefore has to match in
// length whatever name VoskProDb returns.
qint64 checksum(const QList<VoskProSeg>& segs)
{
    qint64 sum = 0;
    for (const VoskProSeg& s : segs)
        sum += s.id + s.fstart + s.spk_id + s.html.size() + s.spk_name.size() + qint64(s.end);
    return sum;
}

// Exits with 2, so a broken run is told apart from a run over the limit, which returns 1.
[[noreturn]] void fail(const char* what, const QString& err)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(err));
    std::exit(2);
}

// Speakers are registered before the clock starts, so only the segment inserts and segs(-1) are
// timed. An id of 0 from findOrNewSpeaker or from insertSeg counts as failure.
Result runProDb(const QString& path, const Input& in)
{
    Result r;
    VoskProDb db;
    if (!db.init(path))
        fail("init", db.lastErr);
    for (const VoskSpk& v : in.voices)
        if (db.findOrNewSpeaker(v, 600, 0).id == 0)
            fail("speaker", db.lastErr);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kSegs; ++i)
        if (db.insertSeg(in.segs[i], in.rawWords[i], 0) == 0)
            fail("insert", db.lastErr);
    r.insertNs = t.nsecsElapsed();
    t.restart();
    const QList<VoskProSeg> segs = db.segs(-1);
    r.readNs = t.nsecsElapsed();
    if (segs.size() != kSegs)
        fail("read", db.lastErr);
    r.checksum = checksum(segs);
    return r;
}

// SQLITE_DONE and SQLITE_ROW are accepted as well as SQLITE_OK, so step results can pass through
// here too. Any other code ends the program with the connection's message.
void check(sqlite3* db, int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(what, QString::fromUtf8(sqlite3_errmsg(db)));
}

// A NULL column yields a null QString. The length comes from sqlite3_column_bytes rather than from
// a search for the terminator.
QString columnText(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

// The key is applied right after opening, before the schema or any other statement touches the
// encrypted file.
Result runRaw(const QString& path, const Input& in, const QByteArray& key)
{
    Result r;
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          "open");
    check(db, sqlite3_key(db, key.constData(), key.size()), "key");
    sqlite3_busy_timeout(db, 5000);
    // Both tables are created inside one transaction.
    check(db,
          sqlite3_exec(db,
                       "BEGIN;"
                       "CREATE TABLE vres(id INTEGER PRIMARY KEY AUTOINCREMENT, start FLOAT, end FLOAT,"
                       " fstart INTEGER, fend INTEGER, html text, raw_words text, spk_id INTEGER,"
                       " item_id INTEGER, device INTEGER);"
                       "CREATE TABLE speaker(id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR, vp VARCHAR,"
                       " frames INTEGER, item_id INTEGER);"
                       "COMMIT;",
                       nullptr, nullptr, nullptr),
          "schema");
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    // The eight speakers get no name. Their rows come back with a NULL s.name and take the
    // fallback name further down.
    for (int s = 0; s < kSpeakers; ++s)
        check(db, sqlite3_exec(db, "insert into speaker(vp, frames) values('[]', 600)", nullptr, nullptr, nullptr),
              "speaker");

    QElapsedTimer t;
    t.start();
    // Preparing is inside the timed span. With no explicit transaction open, each step commits on
    // its own, which gives one commit per segment.
    sqlite3_stmt* ins = nullptr;
    check(db,
          sqlite3_prepare_v2(db,
                             "insert into vres(start,end,fstart,fend,html,raw_words,spk_id,device,item_id)"
                             " values(?,?,?,?,?,?,?,?,?)",
                             -1, &ins, nullptr),
          "prepare");
    for (int i = 0; i < kSegs; ++i) {
        const VoskProSeg& s = in.segs[i];
        // SQLITE_STATIC means SQLite reads these buffers without copying them. They must stay
        // alive until the step below; every iteration rebinds all nine parameters before stepping,
        // so no old buffer is read.
        const QByteArray html = s.html.toUtf8();
        const QByteArray words = in.rawWords[i].toUtf8();
        sqlite3_bind_double(ins, 1, double(s.start));
        sqlite3_bind_double(ins, 2, double(s.end));
        sqlite3_bind_int64(ins, 3, s.fstart);
        sqlite3_bind_int64(ins, 4, s.fend);
        sqlite3_bind_text(ins, 5, html.constData(), html.size(), SQLITE_STATIC);
        sqlite3_bind_text(ins, 6, words.constData(), words.size(), SQLITE_STATIC);
        sqlite3_bind_int64(ins, 7, s.spk_id);
        sqlite3_bind_int(ins, 8, s.device);
        sqlite3_bind_int64(ins, 9, 0);
        check(db, sqlite3_step(ins), "insert");
        // Reset lets the same statement run again. Its bindings survive the reset, but the next
        // iteration overwrites each of them.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    r.insertNs = t.nsecsElapsed();

    t.restart();
    sqlite3_stmt* sel = nullptr;
    check(db,
          sqlite3_prepare_v2(db,
                             "select v.id,v.device,v.start,v.end,v.fstart,v.fend,v.html,v.spk_id,s.name,v.item_id"
                             " from vres as v left join speaker as s on s.id=v.spk_id order by v.id asc",
                             -1, &sel, nullptr),
          "prepare");
    QList<VoskProSeg> segs;
    int rc;
    // The loop stops on SQLITE_DONE or on an error code, and the check after it tells the two
    // apart.
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        VoskProSeg s;
        s.id = sqlite3_column_int64(sel, 0);
        s.device = sqlite3_column_int(sel, 1);
        s.start = float(sqlite3_column_double(sel, 2));
        s.end = float(sqlite3_column_double(sel, 3));
        s.fstart = sqlite3_column_int64(sel, 4);
        s.fend = sqlite3_column_int64(sel, 5);
        s.html = columnText(sel, 6);
        s.spk_id = sqlite3_column_int64(sel, 7);
        s.spk_name = columnText(sel, 8);
        if (s.spk_name.isEmpty())
            s.spk_name = QStringLiteral("Speaker %1").arg(s.spk_id);
        s.item_id = sqlite3_column_int64(sel, 9);
        segs.append(s);
    }
    check(db, rc, "select");
    sqlite3_finalize(sel);
    r.readNs = t.nsecsElapsed();
    r.checksum = checksum(segs);
    // The checkpoint and the close come after the read time is taken, so they are not counted.
    sqlite3_wal_checkpoint(db, nullptr);
    sqlite3_close_v2(db);
    return r;
}

// For example, 40,000,000 ns over 20,000 segments gives 2.0 us per segment.
double usPerSeg(qint64 ns)
{
    return double(ns) / 1000.0 / kSegs;
}

} // namespace

int main()
{
    const QByteArray& key = VoskProDb::projectKey();
    const Input in = makeInput();
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("temp", dir.errorString());

    // Best of a few rounds, alternating, so that neither side profits from a warm cache alone.
    Result best[2];
    for (int round = 0; round < kRounds; ++round) {
        // The raw side runs first in every round. Its files are named raw0, raw1, raw2, apart from
        // the pro files.
        const Result raw = runRaw(dir.filePath(QStringLiteral("raw%1").arg(round)), in, key);
        const Result pro = runProDb(dir.filePath(QStringLiteral("pro%1").arg(round)), in);
        if (raw.checksum != pro.checksum)
            fail("compare", QStringLiteral("the two sides read different segments"));
        // Index 0 is VoskProDb and index 1 is the C interface. The best insert time and the best
        // read time are kept separately, so they may come from different rounds.
        const Result* got[2] = {&pro, &raw};
        for (int k = 0; k < 2; ++k) {
            if (round == 0 || got[k]->insertNs < best[k].insertNs)
                best[k].insertNs = got[k]->insertNs;
            if (round == 0 || got[k]->readNs < best[k].readNs)
                best[k].readNs = got[k]->readNs;
        }
    }
    const qint64 proNs = best[0].insertNs + best[0].readNs;
    const qint64 rawNs = best[1].insertNs + best[1].readNs;
    // The ratio uses the sums of the best insert and the best read times of each side.
    const double ratio = double(proNs) / double(rawNs);
    std::printf("segments: %d of %d speakers, one commit per insert, WAL, encrypted\n", kSegs, kSpeakers);
    std::printf("VoskProDb: insert %.2f us/segment, segs(-1) %.3f us/segment\n", usPerSeg(best[0].insertNs),
                usPerSeg(best[0].readNs));
    std::printf("sqlite3:   insert %.2f us/segment, select   %.3f us/segment\n", usPerSeg(best[1].insertNs),
                usPerSeg(best[1].readNs));
    std::printf("ratio insert %.2fx, read %.2fx, total %.2fx (target <= %.1fx): %s\n",
                double(best[0].insertNs) / double(best[1].insertNs), double(best[0].readNs) / double(best[1].readNs),
                ratio, kLimit, ratio <= kLimit ? "ok" : "OVER");
    return ratio <= kLimit ? 0 : 1;
}
