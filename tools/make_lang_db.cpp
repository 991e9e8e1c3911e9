// Builds the seed language database from an SQL script: make_lang_db <script.sql> <out.db>.
// The database is written beside the output first and renamed into place, so an interrupted
// build never leaves a half-filled seed behind.
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct DbCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

int fail(const std::string& what)
{
    std::fprintf(stderr, "make_lang_db: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: make_lang_db <script.sql> <out.db>");
    const std::string scriptPath = argv[1];
    const std::string outPath = argv[2];
    const std::string tmpPath = outPath + ".tmp";

    std::ifstream in(scriptPath, std::ios::binary);
    if (!in)
        return fail("cannot read " + scriptPath);
    std::ostringstream script;
    script << in.rdbuf();

    std::remove(tmpPath.c_str());
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(tmpPath.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    if (rc != SQLITE_OK)
        return fail("cannot create " + tmpPath + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));

    // One transaction: the script either lands whole or not at all.
    const std::string wrapped = "BEGIN;\n" + script.str() + "\nCOMMIT;";
    char* err = nullptr;
    if (sqlite3_exec(db.get(), wrapped.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        db.reset();
        std::remove(tmpPath.c_str());
        return fail(scriptPath + ": " + msg);
    }
    db.reset();

    if (std::rename(tmpPath.c_str(), outPath.c_str()) != 0) {
        std::remove(tmpPath.c_str());
        return fail("cannot write " + outPath);
    }
    return 0;
}
