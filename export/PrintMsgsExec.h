#pragma once

#include "export/PrintExec.h"
#include "export/PrintMsgsCore.h"

#include <QList>

// Paints a transcript as speech bubbles with optional time badges and speaker lines.
class PrintMsgsExec : public PrintExec
{
    Q_OBJECT
public:
    explicit PrintMsgsExec(QObject* parent = nullptr);

    void init(QPagedPaintDevice* device, const QList<PrintMsgsItem>& items, bool withSpeaker, bool withTime,
              int pageLimit, int partIndex);

protected:
    PrintPageCore& core() override { return m_core; }
    int itemCount() const override { return m_items.size(); }
    bool printItem(int index) override;

private:
    PrintMsgsCore m_core;
    QList<PrintMsgsItem> m_items;
};
