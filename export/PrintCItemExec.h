/*
 * Binds highlights items to PrintExec's loop: each turn paints one index through the core. A false
 * return ends the run with the page-limit error.
 */
#pragma once

#include "export/PrintCItemCore.h"
#include "export/PrintExec.h"

#include <QList>

// Paints the highlights and comments with their replies.
class PrintCItemExec : public PrintExec
{
    Q_OBJECT
public:
    explicit PrintCItemExec(QObject* parent = nullptr);

    void init(QPagedPaintDevice* device, const QList<PrintCItemItem>& items, bool withSpeaker, bool withTime,
              int pageLimit, int partIndex);

protected:
    PrintPageCore& core() override { return m_core; }
    int itemCount() const override { return m_items.size(); }
    // at() needs the index below itemCount(), which PrintExec's loop keeps.
    bool printItem(int index) override { return m_core.printMsgPart(m_items.at(index)); }

private:
    PrintCItemCore m_core;
    QList<PrintCItemItem> m_items;
};
