#pragma once

#include "projects/VoskProSeg.h"
#include "projects/VoskSpeakerInfo.h"
#include "speech/VoskResult.h"

#include <QString>
#include <QVariantMap>

class VoskProDb;

// Stores one finished utterance of the recogniser as a transcript segment: its rich text, its
// speaker found or made by voice, its row with the raw words, and a highlight when one is asked for.
// Works on the thread that owns the database.
class VoskResultStore
{
public:
    // What each segment takes from the run it belongs to.
    struct Run
    {
        int device = 0;
        qint64 itemId = 0;      // the converted file's item, 0 for live runs
        bool withSpaces = true; // false on Chinese models, whose words join without separators
        double speechRate = 0;  // the manifest's "srate"
        bool highlight = false; // the segment also becomes a highlight
    };

    struct Stored
    {
        VoskSpeakerInfo spk;
        VoskProSeg seg;
        // The highlight made from it when one was asked for; empty when none could be made.
        QVariantMap highlight;
    };

    explicit VoskResultStore(VoskProDb* db);

    // False for a result without words (nothing stored, `err` untouched) and when the database
    // does not take the segment (`err` says why).
    bool store(const VoskResult& vres, const Run& run, Stored& out, QString& err);

    // The words as kept beside the segment: an indented JSON array of {pre, start, end, conf, word}.
    static QString rawWordsJson(const VoskWordList& words);

private:
    VoskProDb* m_db;
};
