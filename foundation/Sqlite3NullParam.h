/*
 * A parameter with no value that always binds SQL NULL.
 */
#pragma once

#include "foundation/Sqlite3Param.h"

class Sqlite3NullParam : public Sqlite3Param
{
public:
    void bind(sqlite3* db, sqlite3_stmt* stmt, int index) override;
};
