/*
 * Runs a print preview on an A4 printer set up in exec() and passes each repaint the dialog asks
 * for on through previewPaintRequest. close() can end a preview that is running, from any slot,
 * once control is back in the event loop.
 */
#include "export/PrintPreview.h"

#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>

PrintPreview::PrintPreview(QSize windowSize, QObject* parent)
    : QObject(parent)
    , m_size(windowSize)
{}

PrintPreview::~PrintPreview() = default;

int PrintPreview::exec()
{
    // The native format is kept when a system printer is usable. Otherwise the preview renders
    // through a PDF printer, so the pages can still be shown.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    if (!printer.isValid())
        printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Point));
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(QString());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.resize(m_size);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { emit previewPaintRequest(this, p); });
    // The dialog lives on exec's stack, so m_dialog points at it only while exec runs and is
    // cleared before the dialog is destroyed.
    m_dialog = &dialog;
    const int res = dialog.exec();
    m_dialog = nullptr;
    return res;
}

void PrintPreview::close()
{
    // Queued, so the close happens once control is back in the event loop, even when asked for
    // while a page is painted. If exec has returned by then, m_dialog is null and nothing happens.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (m_dialog)
                m_dialog->close();
        },
        Qt::QueuedConnection);
}
