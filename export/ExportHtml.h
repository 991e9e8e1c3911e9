#pragma once

#include "export/IExportHandling.h"

#include <QByteArray>
#include <QDir>
#include <QString>

class QThread;

// One project's transcript as a stand-alone HTML page that looks like the conversation view,
// and with the highlights option a second page of the highlights and comments with their replies.
// The pictures are copied next to the pages. Runs on a thread of its own.
class ExportHtml : public IExportHandling
{
    Q_OBJECT
public:
    ExportHtml(QDir outDir, QString projectDir, ExportHandlingItemModel* model);
    ~ExportHtml() override;

    void start() override;
    void wait() override;

    // The first lines of both pages, up to the viewport line.
    static QByteArray head();
    // The start of the highlights page, up to its "<body>".
    static QByteArray highlightsHead();

    QDir outDir;
    QString projectDir;

private:
    bool exec();
    bool write();

    QThread* m_thread = nullptr;
};
