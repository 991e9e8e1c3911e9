#pragma once

// The crypto library under SQLCipher and libcurl keeps state per thread (its error queue above
// all), which it frees from a thread-exit destructor that runs after QThread::wait() has already
// returned: a process ending right after the wait loses it. A worker that opened a database or
// made a request calls release() as its last step, so the state is gone when the wait returns.
namespace cryptothread {

// Frees the calling thread's crypto state; a later use of the library simply makes it again.
void release();

} // namespace cryptothread
