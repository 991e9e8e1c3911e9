/*
 * Exercises the Sqlite3DB wrapper against real database files in a temporary folder, opened
 * through openThrow and read back through Sqlite3Cursor. The tests cover encryption by key, failed
 * opens, parameter binding through Sqlite3Sql, how executeThrow, queryThrow and exec differ,
 * nested transaction counting, the Sqlite3Transaction scope, closing while a cursor is alive, and
 * the column metadata that tbCols and tbInfo return. Each test opens its own connections and
 * closes them by scope, so a file is read back, or inspected as raw bytes, only after its writer
 * has been destroyed.
 */
#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Exception.h"
#include "foundation/Sqlite3Transaction.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

class TestSqlite3DB : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keyedFileNeedsKey();
    void plainFileHasPlainHeader();
    void failedOpenKeepsPath();
    void paramKinds_data();
    void paramKinds();
    void extraParamThrowsMissingStaysNull();
    void executeThrowRefusesRows();
    void executeThrowRunsFirstStatementOnly();
    void prepareErrorCarriesMessage();
    void execReportsThroughResult();
    void lastInsertId();
    void nestedTransactions();
    void transactionScope();
    void closeWithLiveCursor();
    void tableInfoQuotesName();
    void colAffinity_data();
    void colAffinity();

private:
    // Every test path lives in m_dir, which init replaces before each test, so files never carry
    // over from one test to the next.
    QString dbPath(const QString& name = QStringLiteral("t.db")) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSqlite3DB::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns the first 16 bytes, the length of SQLite's plain header string, or an empty array when
// the file cannot be opened; callers check its size or prefix, so a missing file fails their
// checks.
static QByteArray fileHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(16);
}

void TestSqlite3DB::keyedFileNeedsKey()
{
    // A 32-byte key given as base64; the size check below guards the fixture itself.
    const QByteArray key = QByteArray::fromBase64("Qw7pLr2xVt9kHs4nBc6yJd1fXe8uKa3mPz5gTq0wRv2");
    QCOMPARE(key.size(), 32);
    {
        Sqlite3DB db;
        db.openThrow(dbPath(), key, 6);
        db.executeThrow("create table t(v text)");
        Sqlite3Sql ins("insert into t(v) values(?)");
        ins.addTextParam(QStringLiteral("secret words"));
        db.executeThrow(ins);
    }
    // With a key set, neither the plain header nor the stored text may appear anywhere in the
    // file.
    const QByteArray header = fileHeader(dbPath());
    QCOMPARE(header.size(), 16);
    QVERIFY(!header.startsWith("SQLite format 3"));
    QFile f(dbPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("secret words"));

    const QByteArray wrongKey = QByteArrayLiteral("not-the-right-key");
    // Both an empty key and a wrong one open without error; the failure only appears once a
    // statement touches the data, which is why the read is inside the try.
    for (const QByteArray& k : {QByteArray(), wrongKey}) {
        Sqlite3DB db;
        db.openThrow(dbPath(), k, 2);
        try {
            Sqlite3Cursor cur = db.queryThrow("select v from t");
            cur.moveNext();
            QFAIL("read without the right key");
        } catch (const Sqlite3Exception& e) {
            // 26 is SQLite's 'file is not a database' result code, and the message must not
            // contain the key that was tried.
            QCOMPARE(e.errCode(), 26);
            QVERIFY(!QByteArray(e.what()).contains(wrongKey));
        }
    }

    // Reopening with the original key reads the row back intact.
    Sqlite3DB db;
    db.openThrow(dbPath(), key, 2);
    Sqlite3Cursor cur = db.queryThrow("select v from t");
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.getText(0), QStringLiteral("secret words"));
}

void TestSqlite3DB::plainFileHasPlainHeader()
{
    {
        Sqlite3DB db;
        // An empty key leaves the file unencrypted, so it carries the standard header.
        db.openThrow(dbPath(), QByteArray(), 6);
        db.executeThrow("create table t(v)");
    }
    QVERIFY(fileHeader(dbPath()).startsWith("SQLite format 3"));
}

void TestSqlite3DB::failedOpenKeepsPath()
{
    Sqlite3DB db;
    const QString missing = dbPath(QStringLiteral("missing.db"));
    try {
        // Mode 2 does not create a missing file, so the open fails with SQLITE_CANTOPEN.
        db.openThrow(missing, QByteArray(), 2);
        QFAIL("opened a missing file without the create flag");
    } catch (const Sqlite3Exception& e) {
        QCOMPARE(e.errCode(), SQLITE_CANTOPEN);
    }
    // Even after the throw, db keeps the requested path and a non-null handle, which close must
    // still release; the failed attempt must not have created the file.
    QCOMPARE(db.path, missing);
    QVERIFY(db.handle);
    db.close();
    QVERIFY(!db.handle);
    QVERIFY(!QFile::exists(missing));
}

// Picks which Sqlite3Sql add method a paramKinds row calls; the metatype declaration lets it serve
// as a QTest data column.
enum class Kind { Int, Int64, Double, Null, Text, TextBytes, Blob };
Q_DECLARE_METATYPE(Kind)

void TestSqlite3DB::paramKinds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("quoted");

    // Each row binds one value and states what typeof() and quote() must report; 1 << 40 is
    // 1099511627776, which survives only if the 64-bit add method keeps every bit.
    QTest::newRow("int") << Kind::Int << QVariant(-42) << "integer"
                         << "-42";
    QTest::newRow("int64 beyond 32 bits") << Kind::Int64 << QVariant(Q_INT64_C(1) << 40) << "integer"
                                          << "1099511627776";
    QTest::newRow("double") << Kind::Double << QVariant(2.5) << "real"
                            << "2.5";
    QTest::newRow("null") << Kind::Null << QVariant() << "null"
                          << "NULL";
    QTest::newRow("text") << Kind::Text << QVariant(QStringLiteral("h\u00e9llo")) << "text"
                          << "'h\u00e9llo'";
    // An empty QString must bind as zero-length text, not as NULL.
    QTest::newRow("empty text is not NULL") << Kind::Text << QVariant(QString()) << "text"
                                            << "''";
    // Five characters with a zero in the middle; quote() shows only 'ab', so paramKinds reads the
    // value back to prove that 'cd' was stored too.
    QTest::newRow("text keeps what follows a zero") << Kind::Text << QVariant(QString::fromUtf8("ab\0cd", 5)) << "text"
                                                    << "'ab'";
    QTest::newRow("text bytes") << Kind::TextBytes << QVariant(QByteArray("raw utf8")) << "text"
                                << "'raw utf8'";
    // Three raw bytes, 00 01 FF, which quote() renders as a hex blob literal.
    QTest::newRow("blob") << Kind::Blob << QVariant(QByteArray("\x00\x01\xff", 3)) << "blob"
                          << "X'0001FF'";
    // An empty QByteArray must still bind as a blob, not as NULL.
    QTest::newRow("empty blob is not NULL") << Kind::Blob << QVariant(QByteArray()) << "blob"
                                            << "X''";
}

void TestSqlite3DB::paramKinds()
{
    QFETCH(Kind, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QString, quoted);

    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    db.executeThrow("create table t(v)");
    Sqlite3Sql ins("insert into t(v) values(?)");
    // Exactly one parameter is added, matching the single placeholder.
    switch (kind) {
    case Kind::Int:
        ins.addIntParam(value.toInt());
        break;
    case Kind::Int64:
        ins.addInt64Param(value.toLongLong());
        break;
    case Kind::Double:
        ins.addDoubleParam(value.toDouble());
        break;
    case Kind::Null:
        ins.addNullParam();
        break;
    case Kind::Text:
        ins.addTextParam(value.toString());
        break;
    case Kind::TextBytes:
        ins.addTextBytesParam(value.toByteArray());
        break;
    case Kind::Blob:
        ins.addBlobParam(value.toByteArray());
        break;
    }
    db.executeThrow(ins);

    // typeof() and quote() turn the stored type and content into text, so every kind is compared
    // the same way.
    Sqlite3Cursor cur = db.queryThrow("select typeof(v), quote(v) from t");
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.getText(0), type);
    QCOMPARE(cur.getText(1), quoted); // quote() itself stops at a zero character
    QVERIFY(!cur.moveNext());
    // Only text rows are read back whole, where the full string, including anything after a zero
    // character, must round-trip.
    if (kind == Kind::Text) {
        Sqlite3Cursor back = db.queryThrow("select v from t");
        QVERIFY(back.moveNext());
        QCOMPARE(back.getText(0), value.toString());
    }
}

void TestSqlite3DB::extraParamThrowsMissingStaysNull()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    db.executeThrow("create table t(a, b)");

    // Three bound values for two placeholders: binding the third index is out of range, and
    // executeThrow reports SQLite's range error rather than ignoring it.
    Sqlite3Sql tooMany("insert into t(a, b) values(?, ?)");
    tooMany.addIntParam(1);
    tooMany.addIntParam(2);
    tooMany.addIntParam(3);
    try {
        db.executeThrow(tooMany);
        QFAIL("a third parameter for two placeholders was accepted");
    } catch (const Sqlite3Exception& e) {
        QCOMPARE(e.errCode(), SQLITE_RANGE);
    }

    // One bound value for two placeholders is accepted; the unbound second placeholder takes NULL.
    Sqlite3Sql tooFew("insert into t(a, b) values(?, ?)");
    tooFew.addIntParam(7);
    db.executeThrow(tooFew);
    Sqlite3Cursor cur = db.queryThrow("select a, b from t");
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.getInt(0), 7);
    QVERIFY(cur.isNull(1));
    QVERIFY(!cur.moveNext()); // the failed insert left nothing behind
}

void TestSqlite3DB::executeThrowRefusesRows()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    db.executeThrow("create table t(v)");
    db.executeThrow("insert into t values(1)");
    // executeThrow is for statements without results, so a statement that produces a row throws.
    QVERIFY_EXCEPTION_THROWN(db.executeThrow("select v from t"), Sqlite3Exception);
    // A statement that yields no row is fine even when it is a query.
    db.executeThrow("select v from t where v = 2");
}

void TestSqlite3DB::executeThrowRunsFirstStatementOnly()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    // Only the first of these two statements runs, while exec below runs every statement in its
    // string, so the tables end up as a, c and d with no b.
    db.executeThrow("create table a(v); create table b(v)");
    QString err;
    QCOMPARE(db.exec(QStringLiteral("create table c(v); create table d(v)"), err), 0);
    Sqlite3Cursor cur = db.queryThrow("select name from sqlite_master where type = 'table' order by name");
    QStringList names;
    while (cur.moveNext())
        names << cur.getText(0);
    QCOMPARE(names, QStringList({"a", "c", "d"}));
}

void TestSqlite3DB::prepareErrorCarriesMessage()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    try {
        // errCode carries SQLite's result, and what() is exactly SQLite's message with nothing
        // added.
        db.queryThrow("select * from nowhere");
        QFAIL("query on a missing table was prepared");
    } catch (const Sqlite3Exception& e) {
        QCOMPARE(e.errCode(), SQLITE_ERROR);
        QCOMPARE(QByteArray(e.what()), QByteArray("no such table: nowhere"));
    }
    // Text that holds no statement is an error, not a silent no-op.
    QVERIFY_EXCEPTION_THROWN(db.executeThrow("   "), Sqlite3Exception);
}

void TestSqlite3DB::execReportsThroughResult()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    // err starts with a marker so the test can see that a successful exec leaves it alone.
    QString err = QStringLiteral("untouched");
    QCOMPARE(db.exec(QStringLiteral("create table t(v);"), err), 0);
    QCOMPARE(err, QStringLiteral("untouched"));
    // A failing exec returns SQLite's code and writes SQLite's message into err.
    QCOMPARE(db.exec(QStringLiteral("create tabel x(v);"), err), SQLITE_ERROR);
    QVERIFY2(err.contains(QLatin1String("syntax error")), qPrintable(err));
}

void TestSqlite3DB::lastInsertId()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    db.executeThrow("create table t(id integer primary key, v)");
    // An explicit id of 41 is reported as the last insert; the next insert without an id gets 42,
    // one above the largest rowid.
    db.executeThrow("insert into t(id, v) values(41, 'a')");
    QCOMPARE(db.lastInsertId(), qint64(41));
    db.executeThrow("insert into t(v) values('b')");
    QCOMPARE(db.lastInsertId(), qint64(42));
}

void TestSqlite3DB::nestedTransactions()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    db.executeThrow("create table t(v)");
    // A second connection sees only committed data, so it shows whether a commit actually ran SQL;
    // count(*) always yields a row, so -1 would mean the cursor failed.
    Sqlite3DB reader;
    reader.openThrow(dbPath(), QByteArray(), 2);
    auto committedRows = [&reader] {
        Sqlite3Cursor cur = reader.queryThrow("select count(*) from t");
        return cur.moveNext() ? cur.getInt(0) : -1;
    };

    // beginTran and commitTran return the nesting depth after the call; only the first begin and
    // the commit that brings the depth back to 0 issue SQL.
    QCOMPARE(db.beginTran(), 1);
    QCOMPARE(db.beginTran(), 2);
    db.executeThrow("insert into t values(1)");
    QCOMPARE(db.commitTran(), 1);
    QCOMPARE(committedRows(), 0); // the inner commit ran no SQL
    QCOMPARE(db.commitTran(), 0);
    QCOMPARE(committedRows(), 1);
    // A commit with no transaction open stays at 0 and does not throw.
    QCOMPARE(db.commitTran(), 0);

    db.beginTran();
    db.beginTran();
    db.executeThrow("insert into t values(2)");
    // One rollback from depth 2 ends the whole transaction: the depth drops straight to 0 and the
    // insert of 2 is discarded.
    db.rollbackTran();
    QCOMPARE(db.tranDepth(), 0);
    QCOMPARE(committedRows(), 1);
    db.rollbackTran(); // nothing open: no SQL, no error
}

// Committed work stays; a scope left early, by return or by a throw, leaves nothing behind.
void TestSqlite3DB::transactionScope()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    db.executeThrow("create table t(v)");
    auto rows = [&db] {
        Sqlite3Cursor cur = db.queryThrow("select count(*) from t");
        return cur.moveNext() ? cur.getInt(0) : -1;
    };
    {
        // Sqlite3Transaction begins when it is constructed and rolls back when it is destroyed,
        // unless commit was called first.
        Sqlite3Transaction tr(db);
        db.executeThrow("insert into t values(1)");
        tr.commit();
    }
    QCOMPARE(rows(), 1);
    {
        Sqlite3Transaction tr(db);
        db.executeThrow("insert into t values(2)");
    }
    QCOMPARE(rows(), 1);
    // The bad insert throws before commit, so unwinding the scope also rolls back the insert of 3.
    try {
        Sqlite3Transaction tr(db);
        db.executeThrow("insert into t values(3)");
        db.executeThrow("insert into missing values(4)");
        tr.commit();
        QFAIL("the bad insert did not throw");
    } catch (const Sqlite3Exception&) {
    }
    QCOMPARE(rows(), 1);
    QVERIFY(sqlite3_get_autocommit(db.handle)); // no transaction left open

    // One write transaction at a time: a second begin fails and leaves the first one alone.
    Sqlite3Transaction outer(db);
    db.executeThrow("insert into t values(5)");
    QVERIFY_EXCEPTION_THROWN(Sqlite3Transaction inner(db), Sqlite3Exception);
    outer.commit();
    // The table now holds rows 1 and 5: the failed inner begin did not disturb the outer
    // transaction's insert.
    QCOMPARE(rows(), 2);
}

void TestSqlite3DB::closeWithLiveCursor()
{
    // db is held in a unique_ptr so that it can be destroyed while cur still exists.
    auto db = std::make_unique<Sqlite3DB>();
    db->openThrow(dbPath(), QByteArray(), 6);
    db->executeThrow("create table t(v)");
    db->executeThrow("insert into t values('x')");
    Sqlite3Sql sql("select v from t where v = ?");
    sql.addTextParam(QStringLiteral("x"));
    Sqlite3Cursor cur = db->queryThrow(sql);
    QVERIFY(cur.moveNext());
    db.reset(); // deferred close: completes when the cursor lets go of its statement
    // The row fetched before the reset is still readable through the cursor.
    QCOMPARE(cur.getText(0), QStringLiteral("x"));
}

void TestSqlite3DB::tableInfoQuotesName()
{
    Sqlite3DB db;
    db.openThrow(dbPath(), QByteArray(), 6);
    // The table name holds spaces, double quotes and a semicolon; the SQL doubles each quote,
    // while tbCols and tbInfo receive the raw name and must quote it themselves.
    db.executeThrow("create table \"odd \"\"name\"\"; x\"(id integer primary key, "
                    "label varchar(20) not null default 'x', data blob)");
    const QList<_SqliteCol> cols = db.tbCols(QStringLiteral("odd \"name\"; x"));
    QCOMPARE(cols.size(), 3);
    QCOMPARE(cols[0].name, QStringLiteral("id"));
    QVERIFY(cols[0].primaryKey);
    QVERIFY(cols[0].isInteger());
    QCOMPARE(cols[1].type, QStringLiteral("varchar(20)"));
    QVERIFY(cols[1].notNull && cols[1].hasDefault && !cols[1].primaryKey);
    QVERIFY(cols[1].isText());
    QVERIFY(!cols[2].notNull && !cols[2].hasDefault);
    // tbInfo returns the columns keyed by name, checked here for the blob column.
    QVERIFY(db.tbInfo(QStringLiteral("odd \"name\"; x")).value(QStringLiteral("data")).isBlob());
    // A name written like injected SQL matches no table and yields an empty list rather than
    // running anything.
    QVERIFY(db.tbCols(QStringLiteral("t); drop table x; --")).isEmpty());
}

void TestSqlite3DB::colAffinity_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kinds"); // i t b r n

    // Each row fixes which predicates hold for one declared type: case does not matter, a length
    // in parentheses is ignored, a trailing digit is dropped, categories may overlap, and a name
    // that merely contains two known words matches none.
    QTest::newRow("lower-case unsigned big int") << "unsigned big int"
                                                 << "i";
    QTest::newRow("TIMESTAMP") << "TIMESTAMP"
                               << "n";
    QTest::newRow("varchar with length") << "varchar(255)"
                                         << "t";
    QTest::newRow("INT8 loses its digit") << "INT8"
                                          << "i";
    QTest::newRow("BLOB_TEXT is in no list") << "BLOB_TEXT"
                                             << "";
    QTest::newRow("DECIMAL is real and numeric") << "DECIMAL(10,2)"
                                                 << "rn";
    QTest::newRow("double precision") << "double precision"
                                      << "r";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSqlite3DB::colAffinity()
{
    QFETCH(QString, type);
    QFETCH(QString, kinds);
    // Only type is set; got collects the letters in a fixed order, so overlaps such as rn show up
    // as a single string.
    _SqliteCol col;
    col.type = type;
    QString got;
    if (col.isInteger())
        got += 'i';
    if (col.isText())
        got += 't';
    if (col.isBlob())
        got += 'b';
    if (col.isReal())
        got += 'r';
    if (col.isNumeric())
        got += 'n';
    QCOMPARE(got, kinds);
    QCOMPARE(sqlite_qt_version(), 8);
}

// Runs with a core application and no GUI, because nothing here needs widgets.
QTEST_GUILESS_MAIN(TestSqlite3DB)
#include "tst_sqlite3db.moc"
