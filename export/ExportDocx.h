#pragma once

#include "export/IExportHandling.h"

#include <QDir>
#include <QString>

class QThread;

// One project's transcript as a DOCX document, one paragraph per line of the text export, and
// with the highlights option a second document with the highlights and comments and their
// replies. Runs on a thread of its own.
class ExportDocx : public IExportHandling
{
    Q_OBJECT
public:
    ExportDocx(QDir outDir, QString projectDir, ExportHandlingItemModel* model);
    ~ExportDocx() override;

    void start() override;
    void wait() override;

    QDir outDir;
    QString projectDir;

private:
    bool exec();
    bool write();

    QThread* m_thread = nullptr;
};
