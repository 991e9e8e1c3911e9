#include "speech/SpeechSetup.h"

#include "foundation/FoundationSetup.h"
#include "speech/VoskResult.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace SpeechSetup {

void registerMetaTypes()
{
    FoundationSetup::registerMetaTypes();
    qRegisterMetaType<VoskWord>("VoskWord");
    qRegisterMetaType<VoskWordList>("VoskWordList");
    qRegisterMetaType<VoskSpk>("VoskSpk");
    qRegisterMetaType<VoskResult>("VoskResult");
}

void tuneAllocator()
{
#ifdef __GLIBC__
    // The recogniser allocates and frees large blocks on every read. On a thread's own malloc
    // arena glibc hands that memory back and faults it in again each time, which made decoding
    // on a recognition thread about a third slower than on the main thread. A large top pad keeps
    // it (address space only; untouched pages cost no memory). Blocks of up to 32 MB stay in the
    // arena instead of being mapped and unmapped one by one, and freed memory is kept for reuse.
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

} // namespace SpeechSetup
