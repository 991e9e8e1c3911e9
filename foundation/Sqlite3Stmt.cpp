/*
 * Prepares one SQLite statement from a Sqlite3Sql and binds its parameters. It keeps a shared copy
 * of that Sqlite3Sql alongside the handle. The handle is finalized through Finalizer when it is
 * replaced or destroyed.
 */
#include "foundation/Sqlite3Stmt.h"

#include "foundation/Sqlite3Exception.h"

#include <sqlcipher/sqlite3.h>

void Sqlite3Stmt::Finalizer::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    sqlite3_finalize(stmt);
}

Sqlite3Stmt::Sqlite3Stmt() = default;

Sqlite3Stmt::~Sqlite3Stmt() = default;

void Sqlite3Stmt::initialize(sqlite3* db, Sqlite3Sql* sql)
{
    // Any earlier statement is finalized before the new one is prepared.
    m_stmt.reset();
    m_colCount = 0;
    m_atEnd = false;
    m_db = db;
    m_sql = *sql;
    sqlite3_stmt* stmt = nullptr;
    // Length -1 reads the text up to its terminating zero; any text after the first statement is
    // ignored.
    if (sqlite3_prepare_v2(db, m_sql.sql().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw Sqlite3Exception(db);
    }
    if (!stmt) // only white space or a comment: nothing to run
        throw Sqlite3Exception(SQLITE_MISUSE, "not an SQL statement");
    m_stmt.reset(stmt);
    m_colCount = sqlite3_column_count(stmt);
    m_sql.bind(db, stmt);
}
