/*
 * Sets up the transcript painter and paints each message as its time badge followed by its bubble.
 */
#include "export/PrintMsgsExec.h"

PrintMsgsExec::PrintMsgsExec(QObject* parent)
    : PrintExec(parent)
{}

void PrintMsgsExec::init(QPagedPaintDevice* device, const QList<PrintMsgsItem>& items, bool withSpeaker, bool withTime,
                         int pageLimit, int partIndex)
{
    m_core.init(device, withSpeaker, withTime, pageLimit, partIndex);
    m_items = items;
    reset();
}

bool PrintMsgsExec::printItem(int index)
{
    const PrintMsgsItem& item = m_items.at(index);
    // When the badge hits the page limit, the bubble is not tried.
    return m_core.printMsgDate(item.time) && m_core.printMsgPart(item);
}
