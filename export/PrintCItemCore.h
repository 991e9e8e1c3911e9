#pragma once

#include "export/PrintCItemItem.h"
#include "export/PrintPageCore.h"

// Paints the highlights page: highlights in bold, comments in regular weight, replies in grey boxes.
struct PrintCItemCore : PrintPageCore
{
    // False when the item could not be placed (page limit).
    bool printMsgPart(const PrintCItemItem& item);
};
