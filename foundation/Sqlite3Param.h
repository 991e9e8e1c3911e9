#pragma once

struct sqlite3;
struct sqlite3_stmt;

// One positional parameter of a statement. Text and blob values are bound without a copy,
// so a parameter must outlive every step of the statement it is bound to.
class Sqlite3Param
{
public:
    virtual ~Sqlite3Param();
    // Binds the value at the 1-based `index`; throws Sqlite3Exception when the library refuses.
    virtual void bind(sqlite3* db, sqlite3_stmt* stmt, int index) = 0;

protected:
    // Throws Sqlite3Exception from the connection when `rc` is not success.
    static void check(sqlite3* db, int rc);
};
