#pragma once

#include <QString>

// One entry of the highlights page.
struct PrintCItemItem
{
    enum Type { Highlight = 1, Comment = 2, Reply = 3 };
    int type = Highlight;
    QString dt; // a reply's time, formatted; empty for highlights and comments
    QString text;
};
