/*
 * Registers this layer's segment and speaker types with Qt's meta-type system after the speech
 * layer's own.
 */
#include "projects/ProjectsSetup.h"

#include "projects/VoskProSeg.h"
#include "projects/VoskSpeakerInfo.h"
#include "speech/SpeechSetup.h"

namespace ProjectsSetup {

void registerMetaTypes()
{
    SpeechSetup::registerMetaTypes();
    qRegisterMetaType<VoskProSeg>("VoskProSeg");
    qRegisterMetaType<VoskSpeakerInfo>("VoskSpeakerInfo");
}

} // namespace ProjectsSetup
