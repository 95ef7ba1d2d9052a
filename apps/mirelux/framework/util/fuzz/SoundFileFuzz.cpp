// libFuzzer entry for an alarm's sound file: the input is the file, opened and decoded to the end as the
// sound service does before it plays (the service's own decoder, built into the target). A file is
// refused with a reason or gives whole frames of at most two channels.
#include "framework/util/MediaSoundService.cpp" // NOLINT(bugprone-suspicious-include): its file-local decoder

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Samples taken from one input at the most: a few bytes may stand for a long sound.
constexpr std::size_t kMostSamples = std::size_t(1) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const int fd = ::memfd_create("sound", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
        Decoder decoder;
        std::string error;
        if (decoder.Open(QStringLiteral("/proc/self/fd/%1").arg(fd), error)) {
            if (decoder.Channels() < 1 || decoder.Channels() > 2 || decoder.Rate() == 0)
                std::abort();
            std::vector<std::int16_t> samples;
            std::size_t taken = 0;
            while (taken < kMostSamples && decoder.Next(samples)) {
                if (samples.empty() || samples.size() % std::size_t(decoder.Channels()) != 0)
                    std::abort();
                taken += samples.size();
            }
        } else if (error.empty()) {
            std::abort(); // a refusal always says why
        }
    }
    ::close(fd);
    return 0;
}
