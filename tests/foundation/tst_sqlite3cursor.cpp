/*
 * Tests the SQLCipher-backed wrapper. Sqlite3DB opens an encrypted file, and queryThrow returns a
 * Sqlite3Cursor that steps through rows and reads columns by index or by case-insensitive name.
 * getRow turns the current row into a Sqlite3Row map, and Sqlite3Row::insertSql builds a
 * parameterized insert. QtTest calls init before every test function and every data row, so each
 * case starts from a new five-row table. cleanup destroys the database object before the temporary
 * folder that holds its file.
 */
#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Exception.h"

#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

// Cursor and row on a small table: row k holds k in column i.
class TestSqlite3Cursor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gettersByIndexAndName();
    void neutralReads_data();
    void neutralReads();
    void laterEqualNameWins();
    void positioning_data();
    void positioning();
    void countOfEmptyResult();
    void copiesShareThePosition();
    void cursorFromTemporarySql();
    void stepErrorThrows();
    void getRowTypes();
    void insertSqlTypes_data();
    void insertSqlTypes();
    void insertSqlText();

private:
    // Held by pointer so init and cleanup can create and destroy both for each case, in a fixed
    // order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sqlite3DB> m_db;
};

void TestSqlite3Cursor::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Sqlite3DB>();
    m_db->openThrow(m_dir->filePath(QStringLiteral("c.db")), QByteArrayLiteral("cursor-test-key"), 6);
    QString err;
    // exec returns 0 on success and fills err otherwise. Row 1 holds an empty blob, and row 2
    // holds an empty text and a NULL blob. The neutral-read and row-type cases rely on both.
    QCOMPARE(m_db->exec(QStringLiteral("create table t(i integer, r real, s text, b blob, n);"
                                       "insert into t values(0, 0.5, 'zero', x'00ff', null);"
                                       "insert into t values(1, 1.5, 'one', x'', null);"
                                       "insert into t values(2, 2.5, '', null, null);"
                                       "insert into t values(3, 3.5, '3', x'33', null);"
                                       "insert into t values(4, 4.5, 'four', x'04', null);"),
                        err),
             0);
}

void TestSqlite3Cursor::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

void TestSqlite3Cursor::gettersByIndexAndName()
{
    // Column names are reported in lowercase ("RealCol" becomes "realcol"), and every by-name
    // getter matches regardless of case.
    Sqlite3Cursor cur = m_db->queryThrow("select i, r AS RealCol, s, b, n from t where i = 0");
    QCOMPARE(cur.colCount(), 5);
    QCOMPARE(cur.colName(1), QStringLiteral("realcol"));
    QVERIFY(cur.containsCol(QStringLiteral("REALCOL")));
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.colType(0), SQLITE_INTEGER);
    QCOMPARE(cur.colType(1), SQLITE_FLOAT);
    QCOMPARE(cur.colType(2), SQLITE_TEXT);
    QCOMPARE(cur.colType(3), SQLITE_BLOB);
    QCOMPARE(cur.colType(4), SQLITE_NULL);

    QCOMPARE(cur.getInt(0), 0);
    QCOMPARE(cur.getDouble(1), 0.5);
    QCOMPARE(cur.getDouble(QStringLiteral("rEaLcOl")), 0.5);
    QCOMPARE(cur.getText(QStringLiteral("S")), QStringLiteral("zero"));
    QCOMPARE(cur.getTextBytes(2), QByteArray("zero"));
    QCOMPARE(cur.getBlob(QStringLiteral("b")), QByteArray("\x00\xff", 2));
    QVERIFY(!cur.isNull(QStringLiteral("i")));
    QVERIFY(cur.isNull(QStringLiteral("n")));
    // The library's own conversions apply.
    QCOMPARE(cur.getText(1), QStringLiteral("0.5"));
    QCOMPARE(cur.getInt(1), 0);

    // 5000000000 exceeds 32 bits, so reading it needs the 64-bit getter.
    Sqlite3Cursor big = m_db->queryThrow("select 5000000000 as v");
    QVERIFY(big.moveNext());
    QCOMPARE(big.getInt64(QStringLiteral("V")), Q_INT64_C(5000000000));
}

// A NULL value, a NULL stored in a blob column, and an unknown column name must all read as null,
// zero or empty without throwing. Only containsCol tells the unknown name apart.
void TestSqlite3Cursor::neutralReads_data()
{
    QTest::addColumn<QString>("column");
    QTest::newRow("NULL column") << "n";
    QTest::newRow("NULL blob column") << "b";
    QTest::newRow("no such column") << "missing";
}

void TestSqlite3Cursor::neutralReads()
{
    QFETCH(QString, column);
    Sqlite3Cursor cur = m_db->queryThrow("select i, s, b, n from t where i = 2");
    QVERIFY(cur.moveNext());
    QVERIFY(cur.isNull(column));
    QCOMPARE(cur.getInt(column), 0);
    QCOMPARE(cur.getInt64(column), qint64(0));
    QCOMPARE(cur.getDouble(column), 0.0);
    QCOMPARE(cur.getText(column), QString());
    QCOMPARE(cur.getTextBytes(column), QByteArray());
    QCOMPARE(cur.getBlob(column), QByteArray());
    QCOMPARE(cur.containsCol(column), column != QLatin1String("missing"));
    // An empty text is a value, not NULL.
    QVERIFY(!cur.isNull(QStringLiteral("s")));
    QCOMPARE(cur.getText(QStringLiteral("s")), QString(""));
}

// When two columns have names that are equal apart from case, lookup returns the later one, and
// the row map holds a single entry.
void TestSqlite3Cursor::laterEqualNameWins()
{
    Sqlite3Cursor cur = m_db->queryThrow("select 1 as Dup, 2 as dUP");
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.getInt(QStringLiteral("dup")), 2);
    QCOMPARE(cur.getRow().val(QStringLiteral("DUP")).toInt(), 2);
    QCOMPARE(cur.getRow().map().size(), 1);
}

// Each step "op" or "op:n" gives "result@row" (result 1/0 for bool, else the number).
void TestSqlite3Cursor::positioning_data()
{
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("expected");

    // Once the rows run out, moveNext keeps returning false and the cursor stays on the last row,
    // 4. count never moves the cursor. moveTo to a negative row returns false and goes to -1, and
    // moveTo past the end returns false on the last row. After reset, the cursor is at -1 and
    // count still reports 5.
    QTest::newRow("walk past the end") << QStringList{"next", "next", "next", "next", "next", "next", "next"}
                                       << QStringList{"1@0", "1@1", "1@2", "1@3", "1@4", "0@4", "0@4"};
    QTest::newRow("count on a fresh cursor stays before the first row")
        << QStringList{"count", "next"} << QStringList{"5@-1", "1@0"};
    QTest::newRow("count on the last row stays there")
        << QStringList{"moveTo:4", "count", "count", "next"} << QStringList{"1@4", "5@4", "5@4", "0@4"};
    // Traced: moving to 1 then 3 succeeds, 3 again stays at 3, 0 moves backwards, -1 returns false
    // at -1, and the next moveNext lands on row 0.
    QTest::newRow("moveTo forward, same, back, negative")
        << QStringList{"moveTo:1", "moveTo:3", "moveTo:3", "moveTo:0", "moveTo:-1", "next"}
        << QStringList{"1@1", "1@3", "1@3", "1@0", "0@-1", "1@0"};
    QTest::newRow("moveTo past the end stops on the last row")
        << QStringList{"moveTo:9", "moveTo:2"} << QStringList{"0@4", "1@2"};
    QTest::newRow("reset keeps the count")
        << QStringList{"moveTo:2", "count", "reset", "next"} << QStringList{"1@2", "5@2", "0@-1", "1@0"};
}

void TestSqlite3Cursor::positioning()
{
    QFETCH(QStringList, ops);
    QFETCH(QStringList, expected);
    Sqlite3Cursor cur = m_db->queryThrow("select i from t order by i");
    QStringList got;
    for (const QString& op : ops) {
        const QString name = op.section(':', 0, 0);
        int result = 0;
        if (name == QLatin1String("next"))
            result = cur.moveNext();
        else if (name == QLatin1String("count"))
            result = cur.count();
        else if (name == QLatin1String("reset"))
            cur.reset();
        else
            result = cur.moveTo(op.section(':', 1).toInt());
        // Records each step as "result@row" for one comparison against the expected list at the
        // end.
        got << QStringLiteral("%1@%2").arg(result).arg(cur.curRow());
        // The row under the cursor is the row it claims (after a failed move nothing is readable).
        const bool moved = result || name == QLatin1String("reset");
        if (cur.curRow() >= 0 && moved)
            QCOMPARE(cur.getInt(0), cur.curRow());
    }
    QCOMPARE(got, expected);
}

// count on an empty result is 0 on every call, and every move fails.
void TestSqlite3Cursor::countOfEmptyResult()
{
    Sqlite3Cursor cur = m_db->queryThrow("select i from t where i > 100");
    QCOMPARE(cur.count(), 0);
    QCOMPARE(cur.count(), 0);
    QVERIFY(!cur.moveNext());
    QVERIFY(!cur.moveTo(0));
}

// Copies share one position: stepping the copy also moves the original to row 1. Destroying the
// original must leave the copy usable, and its next step reaches row 2.
void TestSqlite3Cursor::copiesShareThePosition()
{
    auto original = std::make_unique<Sqlite3Cursor>(m_db->queryThrow("select i from t order by i"));
    QVERIFY(original->moveNext());
    Sqlite3Cursor copy = *original;
    QVERIFY(copy.moveNext());
    QCOMPARE(original->curRow(), 1);
    QCOMPARE(original->getInt(0), 1);
    original.reset();
    QVERIFY(copy.moveNext());
    QCOMPARE(copy.getInt(QStringLiteral("i")), 2);
}

// The statement points into the bound texts and blobs; the cursor must keep them alive even when
// the Sqlite3Sql it came from was a temporary (AddressSanitizer catches a use after free here).
void TestSqlite3Cursor::cursorFromTemporarySql()
{
    // The trailing é is a multi-byte UTF-8 character, so the check also covers the text conversion
    // both ways.
    const QString text = QString(4096, QLatin1Char('x')) + QStringLiteral("\u00e9");
    const QByteArray blob(3000, '\x5a');
    auto makeCursor = [&] {
        // This Sqlite3Sql is local to the lambda and is destroyed when the lambda returns. The
        // fourth parameter matches s = 'four', so exactly one row comes back.
        Sqlite3Sql sql("select ?, ?, ? from t where s = ?");
        sql.addTextParam(text);
        sql.addBlobParam(blob);
        sql.addTextBytesParam(QByteArrayLiteral("bytes"));
        sql.addTextParam(QStringLiteral("four"));
        return m_db->queryThrow(sql);
    };
    Sqlite3Cursor cur = makeCursor();
    // Churn the heap so a freed parameter buffer would be reused.
    QList<QByteArray> noise;
    for (int i = 0; i < 64; ++i)
        noise << QByteArray(4096, char('a' + i % 26));
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.getText(0), text);
    QCOMPARE(cur.getBlob(1), blob);
    QCOMPARE(cur.getText(2), QStringLiteral("bytes"));
    QVERIFY(!cur.moveNext());
    // After stepping past the end, count still reports the single row.
    QCOMPARE(cur.count(), 1);

    // Same case with the Sqlite3Sql passed as a temporary directly to queryThrow.
    Sqlite3Cursor direct = m_db->queryThrow(Sqlite3Sql(QStringLiteral("select s from t where i = 3")));
    QVERIFY(direct.moveNext());
    QCOMPARE(direct.getText(0), QStringLiteral("3"));
}

void TestSqlite3Cursor::stepErrorThrows()
{
    // abs of the smallest 64-bit integer overflows only when the statement steps. The error must
    // surface as an exception with SQLITE_ERROR and the text "integer overflow".
    Sqlite3Cursor overflow = m_db->queryThrow("select abs(-9223372036854775807 - 1)");
    try {
        overflow.moveNext();
        QFAIL("a failing step read as the end of the rows");
    } catch (const Sqlite3Exception& e) {
        QCOMPARE(e.errCode(), SQLITE_ERROR);
        QCOMPARE(QByteArray(e.what()), QByteArray("integer overflow"));
    }

    // A reader prepared before another connection locks the file is busy when it steps.
    Sqlite3DB other;
    other.openThrow(m_db->path, QByteArrayLiteral("cursor-test-key"), 2);
    Sqlite3Cursor reader = other.queryThrow("select i from t");
    // The exclusive transaction plus a write keeps the lock held while the second connection
    // steps.
    m_db->executeThrow("begin exclusive");
    m_db->executeThrow("insert into t(i) values(9)");
    try {
        reader.moveNext();
        QFAIL("a busy step read as the end of the rows");
    } catch (const Sqlite3Exception& e) {
        QCOMPARE(e.errCode(), SQLITE_BUSY);
    }
    // A failed step leaves the cursor before the first row.
    QCOMPARE(reader.curRow(), -1);
    // Releases the lock so cleanup can close the database.
    m_db->executeThrow("rollback");
}

// getRow maps integer to LongLong, real to Double, text to QString, and an empty blob to an empty
// QByteArray. NULL becomes an invalid QVariant whose key is still in the map. An unknown name also
// reads as invalid, and keys match regardless of case.
void TestSqlite3Cursor::getRowTypes()
{
    Sqlite3Cursor cur = m_db->queryThrow("select i, r, s, b, n from t where i = 1");
    QVERIFY(cur.moveNext());
    const Sqlite3Row row = cur.getRow();
    QCOMPARE(row.map().size(), 5);
    QCOMPARE(row.val(QStringLiteral("I")).userType(), int(QMetaType::LongLong));
    QCOMPARE(row.val(QStringLiteral("i")).toLongLong(), qint64(1));
    QCOMPARE(row.val(QStringLiteral("r")).userType(), int(QMetaType::Double));
    QCOMPARE(row.val(QStringLiteral("s")), QVariant(QStringLiteral("one")));
    QCOMPARE(row.val(QStringLiteral("b")).userType(), int(QMetaType::QByteArray));
    QVERIFY(row.val(QStringLiteral("b")).toByteArray().isEmpty());
    QVERIFY(!row.val(QStringLiteral("n")).isValid());
    QVERIFY(row.map().contains(QStringLiteral("n")));
    QVERIFY(!row.val(QStringLiteral("absent")).isValid());
}

// Each row inserts one QVariant through insertSql and reads it back with SQLite's quote().
// Unsigned values wrap to signed, a float binds as a number, and QByteArray binds as a blob while
// TypeTextBytes binds as text. Types with no mapping bind NULL.
void TestSqlite3Cursor::insertSqlTypes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("bool true") << QVariant(true) << "1";
    QTest::newRow("bool false") << QVariant(false) << "0";
    QTest::newRow("int") << QVariant(-7) << "-7";
    QTest::newRow("unsigned int wraps to signed") << QVariant(uint(0xFFFFFFFFu)) << "-1";
    QTest::newRow("qint64") << QVariant(Q_INT64_C(-5000000000)) << "-5000000000";
    QTest::newRow("quint64 wraps to signed") << QVariant(quint64(0xFFFFFFFFFFFFFFFFull)) << "-1";
    QTest::newRow("double") << QVariant(0.25) << "0.25";
    QTest::newRow("float binds as a number") << QVariant(1.5f) << "1.5";
    QTest::newRow("latin-1 char") << QVariant(QChar('A')) << "65";
    // U+00E9 is byte 233, read as a signed byte: 233 - 256 = -23. A character above Latin-1 gives
    // 0.
    QTest::newRow("high latin-1 char as signed byte") << QVariant(QChar(0xE9)) << "-23";
    QTest::newRow("char above latin-1") << QVariant(QChar(0x4E2D)) << "0";
    QTest::newRow("string") << QVariant(QStringLiteral("it's")) << "'it''s'";
    QTest::newRow("empty string") << QVariant(QString("")) << "''";
    QTest::newRow("byte array is a blob") << QVariant(QByteArray("\x01\x02", 2)) << "X'0102'";
    QTest::newRow("text bytes") << QVariant::fromValue(Sqlite3Row::TypeTextBytes{QByteArray("tb")}) << "'tb'";
    QTest::newRow("invalid") << QVariant() << "NULL";
    QTest::newRow("date") << QVariant(QDate(2024, 1, 2)) << "NULL";
    QTest::newRow("string list") << QVariant(QStringList{"a"}) << "NULL";
}

void TestSqlite3Cursor::insertSqlTypes()
{
    QFETCH(QVariant, value);
    QFETCH(QString, quoted);
    // Creating "v" in every row works because init rebuilds the database before each data row.
    m_db->executeThrow("create table v(id integer primary key, x)");
    Sqlite3Row row;
    row[QStringLiteral("X")] = value;
    // The empty list excludes no columns. The last argument gives the leading keywords explicitly,
    // the same ones used when it is left out.
    m_db->executeThrow(row.insertSql(QStringLiteral("v"), {}, QStringLiteral("insert into")));
    Sqlite3Sql sel("select quote(x) from v where id = ?");
    sel.addInt64Param(m_db->lastInsertId());
    Sqlite3Cursor cur = m_db->queryThrow(sel);
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.getText(0), quoted);
}

// The generated text double-quotes the table name, lowercases each column name inside brackets,
// and adds one "?" per value. setVal with a name that differs only in case replaces the earlier
// value. The exclusion list also matches regardless of case, so the excluded column stays NULL. An
// empty row produces "() VALUES()", which SQLite rejects, so executeThrow throws.
void TestSqlite3Cursor::insertSqlText()
{
    Sqlite3Row one;
    one[QStringLiteral("Path")] = QStringLiteral("/p");
    QCOMPARE(one.insertSql(QStringLiteral("projects")).sql(), QByteArray("insert into \"projects\"([path]) VALUES(?)"));

    m_db->executeThrow("create table \"my table\"(id integer primary key, path text, dt integer, skip text)");
    Sqlite3Row row;
    row[QStringLiteral("PATH")] = QStringLiteral("/a");
    row.setVal(QStringLiteral("Dt"), qint64(17));
    row.setVal(QStringLiteral("dT"), qint64(18)); // the same column
    row[QStringLiteral("Skip")] = QStringLiteral("never");
    const Sqlite3Sql sql = row.insertSql(QStringLiteral("my table"), {QStringLiteral("SKIP")});
    QCOMPARE(sql.paramCount(), 2);
    QVERIFY(!sql.sql().contains("skip"));
    m_db->executeThrow(sql);

    Sqlite3Cursor cur = m_db->queryThrow("select path, dt, skip from \"my table\"");
    QVERIFY(cur.moveNext());
    QCOMPARE(cur.getText(0), QStringLiteral("/a"));
    QCOMPARE(cur.getInt64(1), qint64(18));
    QVERIFY(cur.isNull(2));

    const Sqlite3Sql empty = Sqlite3Row().insertSql(QStringLiteral("my table"));
    QCOMPARE(empty.sql(), QByteArray("insert into \"my table\"() VALUES()"));
    QVERIFY_EXCEPTION_THROWN(m_db->executeThrow(empty), Sqlite3Exception);
}

QTEST_GUILESS_MAIN(TestSqlite3Cursor)
#include "tst_sqlite3cursor.moc"
