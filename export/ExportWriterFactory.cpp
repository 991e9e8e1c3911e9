/*
 * Maps an export type to the writer class that handles it, handing each writer the output folder,
 * project folder and model. The Invalid type falls through to an error.
 */
#include "export/ExportWriterFactory.h"

#include "export/ExportDocx.h"
#include "export/ExportHtml.h"
#include "export/ExportPdf.h"
#include "export/ExportTxt.h"
#include "export/IExportHandling.h"

IExportHandling* ExportWriterFactory::make(ExportHandlingItemModel::Type type, const QDir& outDir,
                                           const QString& projectDir, ExportHandlingItemModel* model, QString* err)
{
    switch (type) {
    case ExportHandlingItemModel::Type::Txt:
        return new ExportTxt(outDir, projectDir, model);

    case ExportHandlingItemModel::Type::Html:
        return new ExportHtml(outDir, projectDir, model);

    case ExportHandlingItemModel::Type::Pdf:
        return new ExportPdf(outDir, projectDir, model);

    case ExportHandlingItemModel::Type::Docx:
        return new ExportDocx(outDir, projectDir, model);

    case ExportHandlingItemModel::Type::Invalid:
        break;
    }
    // Reached for Invalid or any value the switch does not list. `err` may be null when the caller
    // does not want the reason.
    if (err)
        *err = QStringLiteral("Invalid export type.");
    return nullptr;
}
