#pragma once

#include "export/ExportHandlingItemModel.h"

#include <QDir>
#include <QString>

class IExportHandling;

// The one place that knows which class writes which export type.
class ExportWriterFactory
{
public:
    // The writer for `type`, a child of `model`; null with the reason in `err` when this build
    // has no writer for it.
    static IExportHandling* make(ExportHandlingItemModel::Type type, const QDir& outDir, const QString& projectDir,
                                 ExportHandlingItemModel* model, QString* err);
};
