/*
 * One int parameter; SQLite copies the value at bind time, so nothing has to outlive the
 * statement.
 */
#pragma once

#include "foundation/Sqlite3Param.h"

#include <QtGlobal>

class Sqlite3IntParam : public Sqlite3Param
{
public:
    explicit Sqlite3IntParam(int val = 0)
        : m_val(val)
    {}
    void bind(sqlite3* db, sqlite3_stmt* stmt, int index) override;
    int val() const { return m_val; }

private:
    int m_val;
};
