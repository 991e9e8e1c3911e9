#pragma once

#include "export/IExportHandling.h"

#include <QDir>
#include <QString>

class QThread;

// A writer whose whole export runs on one worker thread of its own: write() there, then
// finished(), once per start.
class ExportOnThread : public IExportHandling
{
    Q_OBJECT
public:
    ExportOnThread(QDir outDir, QString projectDir, ExportHandlingItemModel* model);
    // Waits for the worker; the writers keep no state of their own that it would still use.
    ~ExportOnThread() override;

    void start() override;
    void wait() override;

    QDir outDir;
    QString projectDir;

protected:
    // The export, on the worker thread; false after setErr.
    virtual bool write() = 0;

private:
    QThread* m_thread = nullptr;
};
