#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ExportHandlingItemModel;

// The export of one project. Made with its output folder, the project folder's local path and
// the export model, which becomes its parent. `finished` is emitted exactly once per `start`,
// after `setErr` on failure and without an error on cancel.
class IExportHandling : public QObject
{
    Q_OBJECT
public:
    explicit IExportHandling(ExportHandlingItemModel* model);

    virtual void start() = 0;
    // Blocks until the worker thread has ended.
    virtual void wait() = 0;

    // The batch's cancel flag; any thread.
    bool isCanceled() const;
    void setErr(const QString& text);
    ExportHandlingItemModel* model() const { return m_model; }

    // Removes every file and folder this export has completed (see `written`): a failed row
    // leaves nothing of its own behind. Only once the writer's work has ended.
    void discardOutputs();

    bool hasErr = false;
    QString err;
    // The outputs completed so far, folders before their files.
    QStringList written;

signals:
    void finished();
    void progress(int v);

private:
    ExportHandlingItemModel* m_model;
};
