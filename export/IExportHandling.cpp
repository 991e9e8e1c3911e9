/*
 * Holds what every export writer shares: the model as Qt parent and cancel source, the error flag
 * and text, and the list of completed outputs.
 */
#include "export/IExportHandling.h"

#include "export/ExportHandlingItemModel.h"
#include "export/exportutil.h"

IExportHandling::IExportHandling(ExportHandlingItemModel* model)
    : QObject(model)
    , m_model(model)
{}

bool IExportHandling::isCanceled() const
{
    return m_model && m_model->isCanceled();
}

void IExportHandling::setErr(const QString& text)
{
    hasErr = true;
    err = text;
}

void IExportHandling::discardOutputs()
{
    exportutil::removeWritten(written);
    written.clear();
}
