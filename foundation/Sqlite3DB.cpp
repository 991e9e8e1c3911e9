#include "foundation/Sqlite3DB.h"

#include "foundation/Sqlite3Exception.h"
#include "foundation/Sqlite3Stmt.h"

#include <sqlcipher/sqlite3.h>

int sqlite_qt_version()
{
    return 8;
}

Sqlite3DB::Sqlite3DB() = default;

Sqlite3DB::~Sqlite3DB()
{
    close();
}

void Sqlite3DB::openThrow(const QString& file, const QByteArray& key, int flags)
{
    close();
    path = file;
    // path is stored even if the open fails.
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK)
        throw Sqlite3Exception(handle);
    if (!key.isEmpty()) {
        // The key is applied before any statement runs on the connection.
        if (sqlite3_key(handle, key.constData(), key.size()) != SQLITE_OK)
            throw Sqlite3Exception(handle);
    }
}

void Sqlite3DB::close()
{
    if (!handle)
        return;
    // sqlite3_close_v2 defers the close while statements are unfinalised, so cursors that are
    // still alive stay usable.
    sqlite3_close_v2(handle);
    handle = nullptr;
}

void Sqlite3DB::executeThrow(Sqlite3Sql sql)
{
    Sqlite3Stmt stmt;
    stmt.initialize(handle, &sql);
    // A statement that returns a row (SQLITE_ROW) is treated as a failure too.
    if (sqlite3_step(stmt.handle()) != SQLITE_DONE)
        throw Sqlite3Exception(handle);
}

Sqlite3Cursor Sqlite3DB::queryThrow(Sqlite3Sql sql)
{
    return Sqlite3Cursor(handle, sql);
}

int Sqlite3DB::exec(const QString& sql, QString& err)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK)
        err = msg ? QString::fromUtf8(msg) : QString();
    sqlite3_free(msg);
    return rc;
}

qint64 Sqlite3DB::lastInsertId() const
{
    return handle ? sqlite3_last_insert_rowid(handle) : 0;
}

int Sqlite3DB::beginTran()
{
    // Example: begin, begin gives 2; the first commit only lowers the depth to 1; the second runs
    // COMMIT and gives 0.
    if (m_tranDepth == 0)
        executeThrow("BEGIN TRANSACTION");
    return ++m_tranDepth;
}

int Sqlite3DB::commitTran()
{
    if (m_tranDepth == 1) {
        executeThrow("COMMIT TRANSACTION");
        m_tranDepth = 0;
    } else if (m_tranDepth > 1) {
        --m_tranDepth;
    }
    return m_tranDepth;
}

void Sqlite3DB::rollbackTran()
{
    if (m_tranDepth == 0)
        return;
    // If ROLLBACK throws, m_tranDepth keeps its value because the reset below is skipped.
    executeThrow("ROLLBACK TRANSACTION");
    m_tranDepth = 0;
}

QString Sqlite3DB::quoteName(const QString& name)
{
    QString quoted = name;
    // Embedded quotes are doubled: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QList<_SqliteCol> Sqlite3DB::tbCols(const QString& table)
{
    QList<_SqliteCol> cols;
    Sqlite3Cursor cur = queryThrow(QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(table)));
    while (cur.moveNext()) {
        _SqliteCol col;
        col.name = cur.getText(QStringLiteral("name"));
        col.type = cur.getText(QStringLiteral("type"));
        col.notNull = cur.getInt(QStringLiteral("notnull")) != 0;
        col.hasDefault = !cur.isNull(QStringLiteral("dflt_value"));
        col.primaryKey = cur.getInt(QStringLiteral("pk")) != 0;
        cols.append(col);
    }
    return cols;
}

QHash<QString, _SqliteCol> Sqlite3DB::tbInfo(const QString& table)
{
    QHash<QString, _SqliteCol> info;
    for (const _SqliteCol& col : tbCols(table))
        info.insert(col.name, col);
    return info;
}
