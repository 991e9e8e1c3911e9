#pragma once

#include <QMetaType>
#include <QString>

// One stored transcript segment: a row of "vres" plus its speaker's name.
struct VoskProSeg
{
    qint64 id = 0;
    // Capture source when stored: 1 microphone (shown on the right), 2 loopback, recording or file.
    int device = 0;
    QString html;
    float start = 0; // seconds on the project timeline
    float end = 0;
    qint64 fstart = 0; // byte offsets into the PCM data of "data.wav" (after its header)
    qint64 fend = 0;
    qint64 spk_id = 0;
    QString spk_name;
    qint64 item_id = 0; // 0 for live capture
};

Q_DECLARE_METATYPE(VoskProSeg)
