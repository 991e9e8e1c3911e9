/*
 * Cursor copies share three heap values: the statement, the cached row count, and m_row, the
 * current row index (-1 before the first row). step drives sqlite3_step and marks the statement at
 * its end on SQLITE_DONE, and moveNext advances m_row on each row. rewind resets both. moveTo and
 * count are built only from rewinding and stepping forward, so a backward move runs the query
 * again from the start. Getters check hasCol and read the row the statement is on.
 */
#include "foundation/Sqlite3Cursor.h"

#include "foundation/Sqlite3Exception.h"
#include "foundation/Sqlite3Stmt.h"

#include <sqlcipher/sqlite3.h>

// With no statement every move returns false and every getter gives its neutral value.
Sqlite3Cursor::Sqlite3Cursor()
    : m_count(std::make_shared<int>(0))
    , m_row(std::make_shared<int>(-1))
{}

Sqlite3Cursor::Sqlite3Cursor(sqlite3* db, Sqlite3Sql sql)
    : m_stmt(std::make_shared<Sqlite3Stmt>())
    , m_count(std::make_shared<int>(0))
    , m_row(std::make_shared<int>(-1))
{
    m_stmt->initialize(db, &sql);
}

// True on a row, false at the end; anything else is an error, not the end of the rows.
bool Sqlite3Cursor::step()
{
    // After SQLITE_DONE the cursor stays at its end until rewind, and never steps the statement
    // again.
    if (!m_stmt || m_stmt->atEnd())
        return false;
    const int rc = sqlite3_step(m_stmt->handle());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_stmt->setAtEnd(true);
        return false;
    }
    // The message and code are taken from the connection right after the failed step.
    throw Sqlite3Exception(m_stmt->db());
}

void Sqlite3Cursor::rewind()
{
    if (m_stmt) {
        // sqlite3_reset keeps the bindings, so a rewound cursor runs the same query with the same
        // parameters.
        sqlite3_reset(m_stmt->handle());
        m_stmt->setAtEnd(false);
    }
    *m_row = -1;
}

bool Sqlite3Cursor::moveNext()
{
    if (!step())
        return false;
    ++*m_row;
    return true;
}

void Sqlite3Cursor::reset()
{
    rewind();
}

bool Sqlite3Cursor::moveTo(int n)
{
    if (n < 0) {
        rewind();
        return false;
    }
    // Example: at row 5, moveTo(3) rewinds to -1 and steps four times, and moveTo(7) steps twice;
    // when rows run out it returns false, with m_row on the last row that was reached.
    if (n == *m_row)
        return true;
    if (n < *m_row)
        rewind();
    while (*m_row < n) {
        if (!moveNext())
            return false;
    }
    return true;
}

int Sqlite3Cursor::count()
{
    // 0 also stands for "not counted yet", so an empty result is stepped through again on each
    // call; a cached count is shared by copies and is never invalidated.
    if (*m_count != 0)
        return *m_count;
    // The position is restored by stepping again: from row 2 it rewinds, counts, rewinds and steps
    // to row 2.
    const int was = *m_row;
    rewind();
    int n = 0;
    while (moveNext())
        ++n;
    *m_count = n;
    rewind();
    if (was >= 0)
        moveTo(was);
    return n;
}

int Sqlite3Cursor::colCount() const
{
    return m_stmt ? m_stmt->colCount() : 0;
}

QString Sqlite3Cursor::colName(int i) const
{
    if (!hasCol(i))
        return QString();
    return QString::fromUtf8(sqlite3_column_name(m_stmt->handle(), i)).toLower();
}

bool Sqlite3Cursor::hasCol(int i) const
{
    // The unsigned cast turns a negative index, such as colIndex's -1, into a huge value, so one
    // comparison rejects both ends.
    return m_stmt && static_cast<unsigned>(i) < static_cast<unsigned>(m_stmt->colCount());
}

int Sqlite3Cursor::colType(int i) const
{
    return hasCol(i) ? sqlite3_column_type(m_stmt->handle(), i) : SQLITE_NULL;
}

bool Sqlite3Cursor::containsCol(const QString& name) const
{
    return colIndex(name) >= 0;
}

int Sqlite3Cursor::colIndex(const QString& name) const
{
    // Filled on the first lookup by name, with lower-cased keys, so lookups ignore case; a
    // statement with no columns builds it again on each call.
    if (m_cols.isEmpty()) {
        const int n = colCount();
        for (int i = 0; i < n; ++i)
            m_cols.insert(colName(i), i); // the last of equal names wins
    }
    return m_cols.value(name.toLower(), -1);
}

bool Sqlite3Cursor::isNull(int i) const
{
    return colType(i) == SQLITE_NULL;
}

// The library reads a NULL column as 0, 0.0 or a null pointer, which are the neutral results,
// so the readers below need not ask for the type first.
int Sqlite3Cursor::getInt(int i) const
{
    return hasCol(i) ? sqlite3_column_int(m_stmt->handle(), i) : 0;
}

qint64 Sqlite3Cursor::getInt64(int i) const
{
    return hasCol(i) ? sqlite3_column_int64(m_stmt->handle(), i) : 0;
}

double Sqlite3Cursor::getDouble(int i) const
{
    return hasCol(i) ? sqlite3_column_double(m_stmt->handle(), i) : 0.0;
}

QString Sqlite3Cursor::getText(int i) const
{
    if (!hasCol(i))
        return QString();
    // The text pointer is fetched before the byte count, the order SQLite requires for the count
    // to match the UTF-8 form; NULL gives an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt->handle(), i));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt->handle(), i));
}

QByteArray Sqlite3Cursor::getTextBytes(int i) const
{
    if (!hasCol(i))
        return QByteArray();
    // Read as a C string, so it stops at the first NUL byte.
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt->handle(), i)));
}

QByteArray Sqlite3Cursor::getBlob(int i) const
{
    if (!hasCol(i))
        return QByteArray();
    const void* data = sqlite3_column_blob(m_stmt->handle(), i);
    const int len = sqlite3_column_bytes(m_stmt->handle(), i);
    // A NULL column and an empty blob both come back as an empty array.
    if (!data || len <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(data), len);
}

Sqlite3Row Sqlite3Cursor::getRow() const
{
    Sqlite3Row row;
    const int n = colCount();
    for (int i = 0; i < n; ++i) {
        QVariant v;
        // NULL leaves an invalid QVariant; integers are always stored as qint64, and column names
        // as lower case.
        switch (colType(i)) {
        case SQLITE_INTEGER:
            v = QVariant::fromValue<qint64>(getInt64(i));
            break;
        case SQLITE_FLOAT:
            v = getDouble(i);
            break;
        case SQLITE_TEXT:
            v = getText(i);
            break;
        case SQLITE_BLOB:
            v = getBlob(i);
            break;
        default:
            break;
        }
        row.setVal(colName(i), v);
    }
    return row;
}
