#pragma once
// A project made as the home page makes one, with its transcript written through the project
// database: `count` segments of `speakers` voices, every fifth one from the microphone.

#include "projects/ProjectManifest.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"

#include <QDir>
#include <QUrl>

namespace benchproject {

// The project's folder URL; empty with `err` set on failure.
inline QString make(const QString& root, const QString& name, int count, int speakers, QString* err)
{
    ProjectsMgr* mgr = ProjectsMgr::instance();
    const QString url =
        mgr->createProject(name, QUrl::fromLocalFile(root).toString(), QStringLiteral("en-s"), 0.5, true);
    if (url.isEmpty()) {
        *err = QStringLiteral("cannot create the project: ") + mgr->lastErr();
        return QString();
    }
    VoskProDb db;
    if (!db.init(QDir(QUrl(url).toLocalFile()).absoluteFilePath(ProjectFiles::kDatabase))) {
        *err = db.lastErr;
        return QString();
    }
    QList<qint64> ids;
    for (int s = 0; s < speakers; ++s) {
        VoskSpk v(128, 0.0f);
        v[s % 128] = 10.0f; // far apart, so each voice is a speaker of its own
        ids << db.findOrNewSpeaker(v, 1000, 0).id;
    }
    for (int i = 0; i < count; ++i) {
        VoskProSeg seg;
        seg.device = i % 5 == 0 ? 1 : 2;
        seg.start = float(i) * 2.0f;
        seg.end = seg.start + 1.8f;
        seg.fstart = qint64(i) * 64000;
        seg.fend = seg.fstart + 57600;
        seg.spk_id = ids.at(i % speakers);
        seg.html =
            QStringLiteral(" segment %1 of the meeting where we talked about the plan<br/> and what comes next").arg(i);
        if (db.insertSeg(seg, QStringLiteral("[]"), 0) == 0) {
            *err = db.lastErr;
            return QString();
        }
    }
    db.close();
    return url;
}

} // namespace benchproject
