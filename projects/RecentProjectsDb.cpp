/*
 * Keeps the recent-projects list in an SQLite file, one row per folder with its id, path and
 * last-use time. Opening creates the file and schema when missing, registers two SQL functions
 * that test folders on disk and deletes the rows whose folder is gone for good. projects() lists
 * only the rows whose folder still holds a manifest, saveProject finds or inserts a row under the
 * write lock, and touch updates the time. Each method returns quietly, with an empty or zero
 * result, when the handle is closed or the SQL throws.
 */
#include "projects/RecentProjectsDb.h"

#include "foundation/Sqlite3Cursor.h"
#include "foundation/Sqlite3Exception.h"
#include "foundation/Sqlite3Row.h"
#include "foundation/Sqlite3Sql.h"
#include "foundation/Sqlite3Transaction.h"
#include "foundation/pathutil.h"
#include "projects/ProjectManifest.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

namespace {

// The path index serves the lookups in saveProject and touch, and the dt index serves the listing
// order. Code here writes only path and dt.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS projects(id INTEGER PRIMARY KEY AUTOINCREMENT, name varchar,"
                            " lang varchar, path varchar, dt integer);"
                            "CREATE INDEX IF NOT EXISTS idx_projects_dt ON projects(dt);"
                            "CREATE INDEX IF NOT EXISTS idx_projects_path ON projects(path);";

QString argPath(sqlite3_value* v)
{
    const unsigned char* text = sqlite3_value_text(v);
    // SQL NULL gives an empty string.
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

void fvalid(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // 1 when the folder holds a file named "manifest"; projects() shows only such rows.
    sqlite3_result_int(ctx, ProjectManifest::isProjectDir(argPath(argv[0])) ? 1 : 0);
}

// Gone for good: the folder's parent is there but the project is not. A folder on a disk
// that is not mounted right now has no parent either and is kept.
void fgone(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // /media/usb/p with /media/usb missing is kept, while /home/u/p with /home/u present but no
    // manifest inside is deleted.
    const QString path = QDir::cleanPath(argPath(argv[0]));
    const bool parentExists = QFileInfo(path).absoluteDir().exists();
    sqlite3_result_int(ctx, parentExists && !ProjectManifest::isProjectDir(path) ? 1 : 0);
}

} // namespace

RecentProjectsDb::RecentProjectsDb()
{
    openStore(defaultPath());
}

RecentProjectsDb::RecentProjectsDb(const QString& file)
{
    openStore(file);
}

RecentProjectsDb::~RecentProjectsDb() = default;

RecentProjectsDb& RecentProjectsDb::instance()
{
    static RecentProjectsDb store;
    return store;
}

QString RecentProjectsDb::defaultPath()
{
    return appDataDir().filePath(QStringLiteral("projects.db"));
}

void RecentProjectsDb::openStore(const QString& file)
{
    try {
        // CREATE is added only when the file is missing. FULLMUTEX serialises use of the one
        // handle across threads, and the busy timeout waits up to 5000 ms for another process's
        // lock before failing.
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (QFileInfo::exists(file) ? 0 : SQLITE_OPEN_CREATE);
        openThrow(file, QByteArray(), flags);
        sqlite3_busy_timeout(handle, 5000);
    } catch (const Sqlite3Exception&) {
        // With the handle closed, every method below returns its empty or zero result.
        close();
        return;
    }
    // Also mends a file whose first creation was cut short; a failure leaves the file as it was.
    try {
        Sqlite3Transaction tr(*this);
        QString err;
        if (exec(QString::fromLatin1(kSchema), err) == SQLITE_OK)
            tr.commit();
    } catch (const Sqlite3Exception&) {
    }
    // Runs after the schema, so the delete has a table even in a new file.
    clean();
}

void RecentProjectsDb::clean()
{
    if (!handle)
        return;
    // The functions exist only on this connection and must be registered before any query names
    // them; projects() relies on fvalid from here.
    sqlite3_create_function_v2(handle, "fvalid", 1, SQLITE_ANY, nullptr, &fvalid, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "fgone", 1, SQLITE_ANY, nullptr, &fgone, nullptr, nullptr, nullptr);
    try {
        executeThrow(Sqlite3Sql("delete from projects where fgone(path)=1"));
    } catch (const Sqlite3Exception&) {
    }
}

QList<ProjectItem> RecentProjectsDb::projects()
{
    if (!handle)
        return {};
    try {
        // Newest dt first, then the higher id. Rows hidden here stay in the table unless fgone
        // also matches them.
        Sqlite3Sql sql("select * from projects where fvalid(path)=1 order by dt desc, id desc");
        Sqlite3Cursor cur = queryThrow(sql);
        QList<ProjectItem> out;
        while (cur.moveNext())
            out.append({cur.getInt64(QStringLiteral("id")), cur.getText(QStringLiteral("path"))});
        return out;
    } catch (const Sqlite3Exception&) {
        return {};
    }
}

qint64 RecentProjectsDb::saveProject(const QString& folder)
{
    if (!handle)
        return 0;
    // "/a/b/" and "/a//b" both become "/a/b", so they share one row; touch cleans the same way so
    // its update finds that row.
    const QString clean = QDir::cleanPath(folder);
    // Another instance of the program may save the same folder at the same moment: the lookup
    // and the insert take the write lock together, or both would insert.
    bool inTransaction = false;
    try {
        // IMMEDIATE takes the write lock at once, waiting under the busy timeout if another
        // connection holds it.
        executeThrow(Sqlite3Sql("BEGIN IMMEDIATE"));
        inTransaction = true;
        qint64 id = 0;
        {
            Sqlite3Sql sql("select id from projects where path=?");
            sql.addTextParam(clean);
            Sqlite3Cursor cur = queryThrow(sql);
            if (cur.moveNext())
                id = cur.getInt64(0);
        }
        // An existing row's id is returned as it is, and its dt is not refreshed.
        if (id == 0) {
            Sqlite3Row row;
            row["path"] = clean;
            row["dt"] = QDateTime::currentSecsSinceEpoch();
            executeThrow(row.insertSql(QStringLiteral("projects")));
            id = lastInsertId();
        }
        executeThrow(Sqlite3Sql("COMMIT"));
        return id;
    } catch (const Sqlite3Exception&) {
        // Rolls back only if BEGIN succeeded; the 0 returned is what callers read as failure.
        if (inTransaction) {
            QString ignored;
            exec(QStringLiteral("ROLLBACK"), ignored);
        }
        return 0;
    }
}

void RecentProjectsDb::touch(const QString& folder)
{
    if (!handle)
        return;
    try {
        // A folder with no row updates nothing; no row is inserted here.
        Sqlite3Sql sql("update projects set dt=? where path=?");
        sql.addInt64Param(QDateTime::currentSecsSinceEpoch());
        sql.addTextParam(QDir::cleanPath(folder));
        executeThrow(sql);
    } catch (const Sqlite3Exception&) {
    }
}
