#pragma once

#include "export/PrintCItemItem.h"
#include "export/PrintPreview.h"

#include <QList>

// A preview of the highlights pages; its items go to a PrintCItemExec on the preview's printer.
class PrintCItemPreview : public PrintPreview
{
    Q_OBJECT
public:
    PrintCItemPreview(QList<PrintCItemItem> pageItems, QSize windowSize, QObject* parent = nullptr)
        : PrintPreview(windowSize, parent)
        , items(std::move(pageItems))
    {}

    QList<PrintCItemItem> items;
};
