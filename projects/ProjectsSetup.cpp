#include "projects/ProjectsSetup.h"

#include "projects/VoskProSeg.h"
#include "projects/VoskSpeakerInfo.h"
#include "speech/SpeechSetup.h"

namespace ProjectsSetup {

void registerMetaTypes()
{
    static const bool done = [] {
        SpeechSetup::registerMetaTypes();
        qRegisterMetaType<VoskProSeg>("VoskProSeg");
        qRegisterMetaType<VoskSpeakerInfo>("VoskSpeakerInfo");
        return true;
    }();
    (void)done;
}

} // namespace ProjectsSetup
