#include "speech/VoskPlaybackNotif.h"

VoskPlaybackNotif::VoskPlaybackNotif(QObject* parent)
    : QObject(parent)
{}

void VoskPlaybackNotif::notifyEnded(bool hasErr, const QString& err)
{
    // One exchange, so two threads ending the same request cannot both emit.
    if (m_ended.fetchAndStoreOrdered(1) != 0)
        return;
    Q_EMIT playEnded(hasErr, err);
}
