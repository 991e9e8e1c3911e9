#pragma once

#include "export/IExportHandling.h"

#include <QDir>
#include <QString>

class QThread;

// One project's transcript as UTF-8 text, and with the highlights option a second file with
// the highlights and comments and their replies. Runs on a thread of its own.
class ExportTxt : public IExportHandling
{
    Q_OBJECT
public:
    ExportTxt(QDir outDir, QString projectDir, ExportHandlingItemModel* model);
    ~ExportTxt() override;

    void start() override;
    void wait() override;

    QDir outDir;
    QString projectDir;

private:
    bool exec();
    bool write();

    QThread* m_thread = nullptr;
};
