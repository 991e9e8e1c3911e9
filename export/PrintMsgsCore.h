#pragma once

#include "export/PrintMsgsItem.h"
#include "export/PrintPageCore.h"

// Paints transcript messages: a centred time badge and a speech bubble per message.
struct PrintMsgsCore : PrintPageCore
{
    // False when the item could not be placed (page limit).
    bool printMsgDate(const QString& time);
    bool printMsgPart(const PrintMsgsItem& item);
};
