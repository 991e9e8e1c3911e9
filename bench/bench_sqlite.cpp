// Inserts 100,000 rows in one transaction and reads them back, once through the program's SQLite
// layer and once on the library's C interface doing the same work: one prepared statement per
// insert (the layer keeps no statement cache), the same values, and the columns read into the
// same Qt types. Prints both times and their ratio; fails when the layer is over 1.3x slower.

#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Exception.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Rows per run, and also the length of both value vectors: row i binds text i and blob i, and its
// column a holds i.
constexpr int kRows = 100000;
// The highest allowed layer-to-raw time ratio. main checks it separately for insert and for read;
// the total ratio is only printed.
constexpr double kLimit = 1.3;
// An integer primary key numbers rows in insertion order, so kSelect's "order by id" returns them
// in the order they were written.
const char* const kSchema = "create table t(id integer primary key, a integer, b real, c text, d blob)";
const char* const kInsert = "insert into t(a, b, c, d) values(?, ?, ?, ?)";
const char* const kSelect = "select a, b, c, d from t order by id";

// Values are built once, before any timing, so both runs bind identical data and the cost of
// building it is never measured.
struct Data
{
    QVector<QString> texts;
    QVector<QByteArray> blobs;
};

// The checksum sums, over all rows, a plus b truncated plus the text length in QChar units plus
// the blob length. main compares it between the two runs to show they wrote and read the same
// data.
struct Result
{
    qint64 insertNs = 0;
    qint64 readNs = 0;
    qint64 checksum = 0;
};

Data makeData()
{
    Data d;
    d.texts.reserve(kRows);
    d.blobs.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // The accented letter makes the UTF-8 byte count differ from the QString length, so both
        // runs must decode the text to QString to reach the same checksum.
        d.texts.append(QStringLiteral("segment %1 text \u00e9").arg(i));
        // For i = 3 the blob is 19 bytes, each of value 3. Lengths cycle through 16 to 63, and
        // char(i) keeps only the low byte.
        d.blobs.append(QByteArray(16 + i % 48, char(i)));
    }
    return d;
}

Result runLayer(const QString& path, const Data& d)
{
    Result r;
    Sqlite3DB db;
    db.openThrow(path, QByteArray(), 6);
    db.executeThrow(kSchema);
    // The schema is created before the timer starts, so the insert time covers only the
    // transaction.
    QElapsedTimer t;
    t.start();
    // All inserts share one transaction, so the database is synced once at commit rather than once
    // per row.
    db.executeThrow("begin");
    for (int i = 0; i < kRows; ++i) {
        Sqlite3Sql sql(kInsert);
        sql.addInt64Param(i);
        sql.addDoubleParam(i * 0.5);
        sql.addTextParam(d.texts[i]);
        sql.addBlobParam(d.blobs[i]);
        db.executeThrow(sql);
    }
    db.executeThrow("commit");
    r.insertNs = t.nsecsElapsed();

    t.restart();
    // The read time includes preparing the select, as it does in runRaw.
    Sqlite3Cursor cur = db.queryThrow(kSelect);
    while (cur.moveNext()) {
        // qint64(double) truncates: row 5 has b = 2.5 and adds 2.
        r.checksum += cur.getInt64(0) + qint64(cur.getDouble(1)) + cur.getText(2).size() + cur.getBlob(3).size();
    }
    r.readNs = t.nsecsElapsed();
    return r;
}

// Any result other than `want` prints SQLite's message and exits with code 2, the same code main
// returns for setup failures. No handle is closed.
void check(sqlite3* db, int rc, int want = SQLITE_OK)
{
    if (rc != want) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

Result runRaw(const QString& path, const Data& d)
{
    Result r;
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    check(db, sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr));
    QElapsedTimer t;
    t.start();
    check(db, sqlite3_exec(db, "begin", nullptr, nullptr, nullptr));
    for (int i = 0; i < kRows; ++i) {
        sqlite3_stmt* st = nullptr;
        check(db, sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr));
        // SQLITE_STATIC tells SQLite not to copy, so this buffer must outlive the step. It lives
        // until the end of the loop body, after finalize.
        const QByteArray text = d.texts[i].toUtf8();
        check(db, sqlite3_bind_int64(st, 1, i));
        check(db, sqlite3_bind_double(st, 2, i * 0.5));
        check(db, sqlite3_bind_text(st, 3, text.constData(), -1, SQLITE_STATIC));
        // The blob is owned by `d`, which outlives every statement.
        check(db, sqlite3_bind_blob(st, 4, d.blobs[i].constData(), d.blobs[i].size(), SQLITE_STATIC));
        // An insert must report SQLITE_DONE. SQLITE_ROW or an error exits the program.
        check(db, sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sqlite3_finalize(st);
    }
    check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
    r.insertNs = t.nsecsElapsed();

    t.restart();
    sqlite3_stmt* st = nullptr;
    check(db, sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr));
    while (sqlite3_step(st) == SQLITE_ROW) {
        const qint64 a = sqlite3_column_int64(st, 0);
        const double b = sqlite3_column_double(st, 1);
        const auto* c = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        // The length comes from sqlite3_column_bytes, called after sqlite3_column_text, so the
        // decode stops at the stored byte count.
        const QString text = QString::fromUtf8(c, sqlite3_column_bytes(st, 2));
        const QByteArray blob(static_cast<const char*>(sqlite3_column_blob(st, 3)), sqlite3_column_bytes(st, 3));
        r.checksum += a + qint64(b) + text.size() + blob.size();
    }
    sqlite3_finalize(st);
    r.readNs = t.nsecsElapsed();
    sqlite3_close_v2(db);
    return r;
}

// Nanoseconds to milliseconds, e.g. 2,500,000 ns gives 2.5.
double ms(qint64 ns)
{
    return ns / 1e6;
}

} // namespace

int main()
{
    // The temporary folder and anything left in it are deleted when main returns.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const Data data = makeData();

    // Alternate the two and keep the best of three runs each, so a busy moment hurts neither side.
    Result bestLayer, bestRaw;
    // Starting at INT64_MAX lets the first round's std::min take that round's times. The checksum
    // fields of the best results are never used.
    bestLayer.insertNs = bestLayer.readNs = bestRaw.insertNs = bestRaw.readNs = INT64_MAX;
    try {
        for (int round = 0; round < 3; ++round) {
            // Each round uses fresh database files, so both runs create their schema in an empty
            // database. The files are removed at the end of the round.
            const QString layerPath = dir.filePath(QStringLiteral("layer%1.db").arg(round));
            const QString rawPath = dir.filePath(QStringLiteral("raw%1.db").arg(round));
            const Result l = runLayer(layerPath, data);
            const Result r = runRaw(rawPath, data);
            // A mismatch ends the program before any timing is reported.
            if (l.checksum != r.checksum) {
                std::fprintf(stderr, "checksums differ: %lld vs %lld\n", l.checksum, r.checksum);
                return 2;
            }
            bestLayer.insertNs = std::min(bestLayer.insertNs, l.insertNs);
            bestLayer.readNs = std::min(bestLayer.readNs, l.readNs);
            bestRaw.insertNs = std::min(bestRaw.insertNs, r.insertNs);
            bestRaw.readNs = std::min(bestRaw.readNs, r.readNs);
            QFile::remove(layerPath);
            QFile::remove(rawPath);
        }
    } catch (const Sqlite3Exception& e) {
        // Only the layer throws. Failures on the raw side have already exited inside check.
        std::fprintf(stderr, "layer: %s\n", e.what());
        return 2;
    }

    // With best insert times of 520 ms (layer) and 400 ms (raw) the ratio is 1.3, which still
    // passes because the test uses <=.
    const double insertRatio = double(bestLayer.insertNs) / double(bestRaw.insertNs);
    const double readRatio = double(bestLayer.readNs) / double(bestRaw.readNs);
    const double totalRatio = double(bestLayer.insertNs + bestLayer.readNs) / double(bestRaw.insertNs + bestRaw.readNs);
    std::printf("%d rows, best of 3\n", kRows);
    std::printf("insert: layer %9.1f ms  raw %9.1f ms  ratio %.3f\n", ms(bestLayer.insertNs), ms(bestRaw.insertNs),
                insertRatio);
    std::printf("read:   layer %9.1f ms  raw %9.1f ms  ratio %.3f\n", ms(bestLayer.readNs), ms(bestRaw.readNs),
                readRatio);
    std::printf("total:  layer %9.1f ms  raw %9.1f ms  ratio %.3f (limit %.1f)\n",
                ms(bestLayer.insertNs + bestLayer.readNs), ms(bestRaw.insertNs + bestRaw.readNs), totalRatio, kLimit);
    const bool ok = insertRatio <= kLimit && readRatio <= kLimit;
    std::printf("%s\n", ok ? "PASS" : "FAIL: the layer is more than 1.3x slower than raw");
    // Exit codes: 0 pass, 1 too slow, 2 setup or consistency failure.
    return ok ? 0 : 1;
}
