#pragma once
// One export batch of one project, run as the export page runs it, with times and speakers on.

#include "export/ExportHandlingItemModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUrl>

namespace benchexport {

// Exports the project `name` at `projectDir` into a new folder under `root`. Its wall time in
// nanoseconds and the transcript's path; -1 with `err` set when the row failed.
inline qint64 run(const QString& projectDir, const QString& name, const QString& root, const QString& type,
                  QString* transcript, QString* err)
{
    QDir().mkpath(root);
    ExportHandlingItemModel model;
    model.setProjectUrls({QUrl::fromLocalFile(projectDir).toString()});
    model.setSaveRootUrl(QUrl::fromLocalFile(root).toString());
    model.setExportType(type);
    model.setWithTime(true);
    model.setWithSpeaker(true);
    QEventLoop loop;
    QObject::connect(&model, &BatchHandlingItemModel::totalFinishedChanged, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    model.init();
    if (!model.totalFinished())
        loop.exec();
    const qint64 ns = t.nsecsElapsed();
    if (model.itemStatus(0) != 1) {
        *err = model.itemErr(0);
        return -1;
    }
    const QString ext = ExportHandlingItemModel::extension(ExportHandlingItemModel::typeOf(type));
    *transcript = QDir(model.exportDir().absoluteFilePath(name)).absoluteFilePath(name + QLatin1Char('.') + ext);
    return ns;
}

} // namespace benchexport
