/*
 * One 64-bit integer parameter; SQLite copies the value at bind time, so nothing has to outlive
 * the statement.
 */
#pragma once

#include "foundation/Sqlite3Param.h"

#include <QtGlobal>

class Sqlite3Int64Param : public Sqlite3Param
{
public:
    explicit Sqlite3Int64Param(qint64 val = 0)
        : m_val(val)
    {}
    void bind(sqlite3* db, sqlite3_stmt* stmt, int index) override;
    qint64 val() const { return m_val; }

private:
    qint64 m_val;
};
