#pragma once

#include <QObject>
#include <QSize>

class QPrintPreviewDialog;
class QPrinter;

// A print-preview window over page painters: A4 portrait, 20-point margins. Whoever shows it
// paints on the printer it passes on. Needs a QApplication.
class PrintPreview : public QObject
{
    Q_OBJECT
public:
    explicit PrintPreview(QSize windowSize, QObject* parent = nullptr);
    ~PrintPreview() override;

    // Shows the application-modal preview until it is closed; the dialog's result.
    int exec();

public slots:
    void close();

signals:
    void previewPaintRequest(PrintPreview* preview, QPrinter* printer);

private:
    QSize m_size;
    QPrintPreviewDialog* m_dialog = nullptr;
};
