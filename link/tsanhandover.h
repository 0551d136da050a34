#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace qndt {

// Qt's libraries are not built for ThreadSanitizer, which therefore cannot
// see Qt's event queue hand an event from the thread that posts it to the
// one that takes it. Where a link's events cross, it says so: the poster
// hands over on a token before posting, the receiver takes over from it.
inline void handOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}
inline void takeOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace qndt
