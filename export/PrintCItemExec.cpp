/*
 * Sets up the highlights painter: options go to the core, the items are copied, and reset() clears
 * the last run.
 */
#include "export/PrintCItemExec.h"

PrintCItemExec::PrintCItemExec(QObject* parent)
    : PrintExec(parent)
{}

void PrintCItemExec::init(QPagedPaintDevice* device, const QList<PrintCItemItem>& items, bool withSpeaker,
                          bool withTime, int pageLimit, int partIndex)
{
    m_core.init(device, withSpeaker, withTime, pageLimit, partIndex);
    m_items = items;
    reset();
}
