#pragma once

#include "export/PrintMsgsItem.h"
#include "export/PrintPreview.h"

#include <QList>

// A preview of transcript pages; its items go to a PrintMsgsExec on the preview's printer.
class PrintMsgsPreview : public PrintPreview
{
    Q_OBJECT
public:
    PrintMsgsPreview(QList<PrintMsgsItem> pageItems, QSize windowSize, QObject* parent = nullptr)
        : PrintPreview(windowSize, parent)
        , items(std::move(pageItems))
    {}

    QList<PrintMsgsItem> items;
};
