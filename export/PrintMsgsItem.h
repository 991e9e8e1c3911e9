#pragma once

#include <QString>

// One transcript message as the page painter draws it.
struct PrintMsgsItem
{
    QString time;    // the segment's start, formatted
    QString html;    // the segment's rich text
    QString baseUrl; // relative picture addresses in `html` resolve against it
    QString color;   // the speaker's colour, "#rrggbb"
    QString name;    // the speaker's name
    bool right = false;
};
