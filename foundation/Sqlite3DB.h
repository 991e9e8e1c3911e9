#pragma once

#include "foundation/Sqlite3Cursor.h"
#include "foundation/Sqlite3Sql.h"
#include "foundation/_SqliteCol.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

struct sqlite3;

// One SQLite (SQLCipher) connection. Every failure of the library throws Sqlite3Exception,
// except exec, which reports through its result. No locks: one thread at a time.
class Sqlite3DB
{
public:
    Sqlite3DB();
    virtual ~Sqlite3DB();
    Sqlite3DB(const Sqlite3DB&) = delete;
    Sqlite3DB& operator=(const Sqlite3DB&) = delete;

    // The library's open flags: 2 read/write (file must exist), 6 read/write and create.
    // A non-empty key (raw bytes) is given to the cipher right after the open; it never appears
    // in an error text. A failed open keeps the handle for close() to release.
    void openThrow(const QString& file, const QByteArray& key = QByteArray(), int flags = 6);
    // Deferred close: completes once the last statement (held by a cursor) is finalised.
    void close();
    bool isOpen() const { return handle != nullptr; }

    // Runs the first statement of the text; it must return no row.
    void executeThrow(Sqlite3Sql sql);
    // Prepares and binds at once; the cursor is not yet stepped.
    Sqlite3Cursor queryThrow(Sqlite3Sql sql);
    // Runs a whole script; 0 on success, else the library's code with its message in `err`.
    int exec(const QString& sql, QString& err);
    qint64 lastInsertId() const;

    // A nesting counter: only the outermost begin and commit run SQL; a rollback ends all levels.
    int beginTran();
    int commitTran();
    void rollbackTran();
    int tranDepth() const { return m_tranDepth; }

    QList<_SqliteCol> tbCols(const QString& table);
    QHash<QString, _SqliteCol> tbInfo(const QString& table);

    // The name quoted as an SQL identifier ("a""b" for a"b).
    static QString quoteName(const QString& name);

    // The connection; holders and derived classes call the library on it directly.
    sqlite3* handle = nullptr;
    QString path;

private:
    int m_tranDepth = 0;
};

// The layer's version number.
int sqlite_qt_version();
