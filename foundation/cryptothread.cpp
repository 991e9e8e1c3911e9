/*
 * Ends OpenSSL's per-thread state for the calling thread through OPENSSL_thread_stop.
 */
#include "foundation/cryptothread.h"

#include <openssl/crypto.h>

namespace cryptothread {

void release()
{
    OPENSSL_thread_stop();
}

} // namespace cryptothread
