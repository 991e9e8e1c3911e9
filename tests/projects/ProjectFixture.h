#pragma once
// A real encrypted project, created and entered as the program does, for the model tests.

#include "foundation/Sqlite3DB.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectManifest.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"

#include <QDir>
#include <QUrl>

namespace fixture {

inline ProjectMainController* enterNewProject(const QString& name)
{
    ProjectsMgr* mgr = ProjectsMgr::instance();
    const QString root = QDir::home().absoluteFilePath(QStringLiteral("projects"));
    QDir().mkpath(root);
    const QString url =
        mgr->createProject(name, QUrl::fromLocalFile(root).toString(), QStringLiteral("en-s"), 0.5, true);
    if (url.isEmpty() || !mgr->enterProject(url))
        return nullptr;
    QString err;
    return mgr->cp()->init(err) ? mgr->cp() : nullptr;
}

inline VoskProSeg storeSeg(ProjectMainController* cp, const QString& html, float start, qint64 spk, qint64 item = 0,
                           int device = 2)
{
    VoskProSeg seg;
    seg.device = device;
    seg.html = html;
    seg.start = start;
    seg.end = start + 1;
    seg.fstart = qint64(start * 32000);
    seg.fend = qint64((start + 1) * 32000);
    seg.spk_id = spk;
    seg.item_id = item;
    seg.id = cp->database()->insertSeg(seg, QStringLiteral("[]"), item);
    return seg;
}

// Moves the project database's write-ahead log into the database and empties it, so that the
// next change needs new room on the disk rather than reusing the log's old pages.
inline bool truncateWal(const QString& projectDir)
{
    Sqlite3DB db;
    QString err;
    try {
        db.openThrow(QDir(projectDir).absoluteFilePath(ProjectFiles::kDatabase), VoskProDb::projectKey());
    } catch (const std::exception&) {
        return false;
    }
    return db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"), err) == 0;
}

} // namespace fixture
