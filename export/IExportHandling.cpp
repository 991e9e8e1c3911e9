#include "export/IExportHandling.h"

#include "export/ExportHandlingItemModel.h"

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
