#include "platform/sys/ThreadName.h"

#include <pthread.h>

namespace platform {

std::string ShortThreadName(std::string_view name) {
    constexpr std::size_t kMax = 15;
    if (name.size() <= kMax)
        return std::string(name);
    std::size_t n = kMax;
    // Step back over UTF-8 continuation bytes so the cut lands on a character boundary.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return std::string(name.substr(0, n));
}

void SetCurrentThreadName(std::string_view name) {
    pthread_setname_np(pthread_self(), ShortThreadName(name).c_str());
}

std::string CurrentThreadName() {
    char buf[32] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0)
        return {};
    return buf;
}

} // namespace platform
