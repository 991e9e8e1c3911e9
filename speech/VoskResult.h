#pragma once
// Recognition results as they travel from the recognition thread to the controller.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

// One recognised word. Times are seconds on the project timeline.
struct VoskWord
{
    float pre = 0; // gap after the previous word of the same run; 0 for the run's first word
    float start = 0;
    float end = 0;
    float conf = 0;
    QString word;
};

using VoskWordList = QList<VoskWord>;
using VoskSpk = QVector<float>;

// One finished utterance. startPos/endPos are byte offsets into the PCM of "data.wav"
// (counted from the first byte after its 44-byte header).
struct VoskResult
{
    QList<VoskWord> words;
    VoskSpk spk;       // speaker vector, empty when the recogniser gave none
    int spkFrames = 0; // frames the speaker vector was computed from
    qint64 startPos = 0;
    qint64 endPos = 0;
};

// SpeechSetup::registerMetaTypes() registers these and the aliases above under their names.
Q_DECLARE_METATYPE(VoskWord)
Q_DECLARE_METATYPE(VoskResult)
