#pragma once

#include <QMetaType>
#include <QString>

// A speaker of a project; id 0 with empty name and colour stands for "no speaker" (a failed lookup).
struct VoskSpeakerInfo
{
    qint64 id = 0;
    QString name;  // the user's name, else "Speaker <id>"
    QString color; // "#RRGGBB"
};

Q_DECLARE_METATYPE(VoskSpeakerInfo)
