#pragma once

#include "foundation/Sqlite3Row.h"
#include "foundation/Sqlite3Sql.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <memory>

class Sqlite3Stmt;
struct sqlite3;

// Steps through the rows of one prepared statement. Copies share the statement and the position.
// The statement keeps its Sqlite3Sql (and so the bound texts and blobs) alive.
// A step that fails (busy, I/O error, corrupt file) throws Sqlite3Exception; getters never throw,
// and a NULL column or an unknown column name gives the neutral value (0, empty, true for isNull).
class Sqlite3Cursor
{
public:
    Sqlite3Cursor();
    // Prepares and binds at once; throws Sqlite3Exception.
    Sqlite3Cursor(sqlite3* db, Sqlite3Sql sql);

    bool moveNext();
    void reset();
    bool moveTo(int n);
    // The number of result rows; the position stays where it was.
    int count();
    int curRow() const { return m_row ? *m_row : -1; }

    int colCount() const;
    QString colName(int i) const;
    // The library's type code of the column in the current row (1 integer ... 5 NULL).
    int colType(int i) const;
    bool containsCol(const QString& name) const;

    int getInt(int i) const;
    qint64 getInt64(int i) const;
    double getDouble(int i) const;
    QString getText(int i) const;
    QByteArray getTextBytes(int i) const;
    QByteArray getBlob(int i) const;
    bool isNull(int i) const;

    int getInt(const QString& name) const { return getInt(colIndex(name)); }
    qint64 getInt64(const QString& name) const { return getInt64(colIndex(name)); }
    double getDouble(const QString& name) const { return getDouble(colIndex(name)); }
    QString getText(const QString& name) const { return getText(colIndex(name)); }
    QByteArray getTextBytes(const QString& name) const { return getTextBytes(colIndex(name)); }
    QByteArray getBlob(const QString& name) const { return getBlob(colIndex(name)); }
    bool isNull(const QString& name) const { return isNull(colIndex(name)); }

    Sqlite3Row getRow() const;

private:
    bool step();
    bool hasCol(int i) const;
    void rewind();
    int colIndex(const QString& name) const;

    std::shared_ptr<Sqlite3Stmt> m_stmt;
    mutable QMap<QString, int> m_cols;
    std::shared_ptr<int> m_count;
    std::shared_ptr<int> m_row;
};
