/*
 * Builds projects through the same project manager, controller and database the program uses, and
 * runs export batches through the export item model. newProject leaves the new project entered so
 * its database can be filled; the tests here then call existProject before exporting. startExport
 * hands project URLs and options to a new model, and waitDone blocks until the model reports the
 * batch finished.
 */
#pragma once
// Projects made as the program makes them (project manager, controller, encrypted database) and
// export batches run as the export page runs them.

#include "export/ExportHandlingItemModel.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"

#include <QDir>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace fixture {

inline QString projectsRoot()
{
    // Created on each call, so createProject is always handed an existing folder, even under a
    // fresh HOME.
    const QString root = QDir::home().absoluteFilePath(QStringLiteral("projects"));
    QDir().mkpath(root);
    return root;
}

// Creates and enters a project; its controller's database is open for filling.
inline ProjectMainController* newProject(const QString& name)
{
    ProjectsMgr* mgr = ProjectsMgr::instance();
    const QString url =
        mgr->createProject(name, QUrl::fromLocalFile(projectsRoot()).toString(), QStringLiteral("en-s"), 0.5, true);
    // An empty URL, a failed enter or a failing init below all give nullptr; on success the
    // project stays entered.
    if (url.isEmpty() || !mgr->enterProject(url))
        return nullptr;
    QString err;
    return mgr->cp()->init(err) ? mgr->cp() : nullptr;
}

inline QString projectUrl(ProjectMainController* cp)
{
    return QUrl::fromLocalFile(cp->projectDir().absolutePath()).toString();
}

inline qint64 addSeg(VoskProDb* db, const QString& html, float start, qint64 spk, int device = 2)
{
    VoskProSeg seg;
    seg.device = device;
    seg.html = html;
    seg.start = start;
    seg.end = start + 1;
    // The frame bounds scale the start by 32000: a start of 0.5 gives fstart 16000 and fend 48000,
    // one second later, matching end.
    seg.fstart = qint64(start * 32000);
    seg.fend = qint64((start + 1) * 32000);
    seg.spk_id = spk;
    return db->insertSeg(seg, QStringLiteral("[]"), 0);
}

// A speaker row of its own (a distinct voice vector), optionally named.
inline qint64 addSpeaker(VoskProDb* db, int n, const QString& name = QString())
{
    VoskSpk v(16, 0.0f);
    // One-hot at n % 16, so n and n + 16 produce the same vector and are not distinct.
    v[n % 16] = 1.0f;
    const qint64 id = db->findOrNewSpeaker(v, 1000, 0).id;
    if (!name.isEmpty())
        db->updateSpeakerName(id, name);
    return id;
}

struct ExportOptions
{
    QString type = QStringLiteral("Text Files(*.txt)");
    bool speaker = false;
    bool time = false;
    bool audio = false;
    bool hlcmmt = false;
};

inline std::unique_ptr<ExportHandlingItemModel> startExport(const QStringList& urls, const QString& saveRoot,
                                                            const ExportOptions& o)
{
    auto m = std::make_unique<ExportHandlingItemModel>();
    QVariantList list;
    for (const QString& u : urls)
        list << u;
    m->setProjectUrls(list);
    m->setSaveRootUrl(QUrl::fromLocalFile(saveRoot).toString());
    m->setExportType(o.type);
    m->setWithSpeaker(o.speaker);
    m->setWithTime(o.time);
    m->setWithAudio(o.audio);
    m->setWithHLCMMT(o.hlcmmt);
    m->init();
    return m;
}

inline bool waitDone(ExportHandlingItemModel* m, int ms = 60000)
{
    // Checked first because a batch that finished before the spy existed emits nothing more, and
    // the wait would run out and return false.
    if (m->totalFinished())
        return true;
    QSignalSpy done(m, &BatchHandlingItemModel::totalFinishedChanged);
    return done.wait(ms) && m->totalFinished();
}

inline QVariantMap row(const ExportHandlingItemModel* m, int r)
{
    return m->data(m->index(r, 0), BatchHandlingItemModel::DataRole).toMap();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fixture
