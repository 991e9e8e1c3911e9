/*
 * Builds the exception from a connection's current error or from a given code and text; what()
 * points into m_msg and stays valid while the exception lives.
 */
#include "foundation/Sqlite3Exception.h"

#include <sqlcipher/sqlite3.h>

Sqlite3Exception::Sqlite3Exception(sqlite3* db)
    : m_msg(sqlite3_errmsg(db))
    , m_code(db ? sqlite3_errcode(db) : SQLITE_NOMEM)
{}

Sqlite3Exception::Sqlite3Exception(int code, const QByteArray& msg)
    : m_msg(msg)
    , m_code(code)
{}

Sqlite3Exception::~Sqlite3Exception() = default;

const char* Sqlite3Exception::what() const noexcept
{
    return m_msg.constData();
}
