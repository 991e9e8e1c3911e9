#pragma once

#include "export/IExportHandling.h"
#include "projects/VoskProDb.h"
#include "projects/VoskProSeg.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

class ExportFile;
class PdfTextMapDevice;
class PrintCItemExec;
class PrintMsgsExec;
class QPdfWriter;
class QThread;

// One project's transcript as PDF pages of speech bubbles and, with the highlights option, a
// second PDF of the highlights and comments with their replies. The project is read on a
// thread of its own; the pages are painted on the GUI thread, one item per event-loop turn.
class ExportPdf : public IExportHandling
{
    Q_OBJECT
public:
    ExportPdf(QDir out, QString project, ExportHandlingItemModel* model);
    ~ExportPdf() override;

    void start() override;
    // Joins the loader and stops the painters; the files are closed as they stand.
    void wait() override;

    QDir outDir;
    QString projectDir;

private slots:
    void afterInit(bool res);
    void reportEnd();

private:
    // One PDF file: the file and its writer, deleted in that reverse order. The file keeps its
    // temporary name until both documents are complete.
    struct Output
    {
        Output();
        ~Output();
        std::unique_ptr<ExportFile> file;
        std::unique_ptr<PdfTextMapDevice> text; // between the writer and the file
        std::unique_ptr<QPdfWriter> device;
    };

    bool load();
    bool open(Output& out, const QString& name);
    void onEngineFinished();
    void mergedProgress();
    // Cancels and deletes the engines; `deferred` when one may be inside its own signal.
    void releaseEngines(bool deferred);
    void fail();
    void end();

    QThread* m_loader = nullptr;
    PrintMsgsExec* msgsExec = nullptr;
    PrintCItemExec* citemExec = nullptr;
    Output m_msgsOut;
    Output m_citemOut;
    QList<VoskProSeg> segs;
    QList<CItemMap> citems; // newest first, each with its "replies"
    int msgsDone = 0;
    int citemsDone = 0;
    int total = 0;
    bool msgsFinished = false;
    bool citemsFinished = true;
    bool m_ended = false;
};
