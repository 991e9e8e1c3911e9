/*
 * One double parameter; SQLite copies the value at bind time, so nothing has to outlive the
 * statement.
 */
#pragma once

#include "foundation/Sqlite3Param.h"

#include <QtGlobal>

class Sqlite3DoubleParam : public Sqlite3Param
{
public:
    explicit Sqlite3DoubleParam(double val = 0)
        : m_val(val)
    {}
    void bind(sqlite3* db, sqlite3_stmt* stmt, int index) override;
    double val() const { return m_val; }

private:
    double m_val;
};
