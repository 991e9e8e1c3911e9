#pragma once

#include "export/IExportHandling.h"
#include "projects/VoskProDb.h"
#include "projects/VoskProSeg.h"

#include <QDir>
#include <QList>
#include <QString>

class ExportFile;
class QThread;

// A writer whose whole export runs on one worker thread of its own: the project is read there,
// then write(), then finished(), once per start.
class ExportOnThread : public IExportHandling
{
    Q_OBJECT
public:
    ExportOnThread(QDir out, QString project, ExportHandlingItemModel* model);
    // Waits for the worker; the writers keep no state of their own that it would still use.
    ~ExportOnThread() override;

    void start() override;
    void wait() override;

    QDir outDir;
    QString projectDir;

protected:
    // The batch's options and the project's content, as every writer starts from them.
    struct Input
    {
        bool withTime = false;
        bool withSpeaker = false;
        bool withItems = false; // the highlights and comments
        QList<VoskProSeg> segs;
        QList<CItemMap> items;
    };

    // The export, on the worker thread once the project has been read; false after setErr.
    // On false, or after a cancel, the outputs it completed are removed again.
    virtual bool write(const Input& in) = 0;

    // The transcript's file name: the output folder's own name with `ext` (".txt").
    QString transcriptName(const QString& ext) const;
    // Starts the output `name` in the export folder; false after setErr.
    bool openOut(ExportFile& file);
    // Completes the output under its final name and records it; false after setErr.
    bool commitOut(ExportFile& file);
    // Writes all of `bytes`; on failure the row's error names the file and the system's reason.
    bool writeOut(ExportFile& file, const QByteArray& bytes);
    // Copies the pictures next to the pages; false after setErr.
    bool copyPictures();

private:
    bool readAndWrite();

    QThread* m_thread = nullptr;
};
