#pragma once

#include "foundation/Sqlite3DB.h"

#include <QList>
#include <QString>

// One remembered project folder.
struct ProjectItem
{
    qint64 id = 0;
    QString path;
};

// The projects created or imported on this computer: "projects.db" in the per-user data folder
// (not encrypted). Rows whose folder lost its manifest are never listed and are dropped at the
// next start, unless the folder's parent is missing too (an unmounted disk).
//
// Reports nothing: a broken store gives empty lists, id 0, and ignored touches. The connection is
// opened in serialized mode, so the GUI thread and the project initialiser may share it.
class RecentProjectsDb : public Sqlite3DB
{
public:
    // Opens or creates "projects.db" in the per-user data folder, then cleans it.
    RecentProjectsDb();
    // The same on another file.
    explicit RecentProjectsDb(const QString& file);
    ~RecentProjectsDb() override;

    // The one store of the process, made on first use.
    static RecentProjectsDb& instance();
    static QString defaultPath();

    // Installs the SQL function fvalid(path) (1 when the folder holds a manifest) and drops the
    // rows of projects that are gone.
    void clean();
    // Live projects, newest dt first, then higher id first.
    QList<ProjectItem> projects();
    // The id of the folder's row, added (with the current time) when missing; 0 on failure.
    qint64 saveProject(const QString& folder);
    // Sets the folder's time to now.
    void touch(const QString& folder);

private:
    void openStore(const QString& file);
};
