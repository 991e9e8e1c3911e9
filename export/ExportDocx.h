#pragma once

#include "export/ExportOnThread.h"

#include <QDir>
#include <QString>

class DocxDocument;
class ExportFile;

// One project's transcript as a DOCX document, one paragraph per line of the text export, and
// with the highlights option a second document with the highlights and comments and their
// replies. Runs on a thread of its own.
class ExportDocx : public ExportOnThread
{
    Q_OBJECT
public:
    ExportDocx(QDir out, QString project, ExportHandlingItemModel* model);

protected:
    bool write(const Input& in) override;

private:
    // Ends the document with its section and writes it to `file`; false after setErr.
    bool save(DocxDocument& doc, ExportFile& file);
};
