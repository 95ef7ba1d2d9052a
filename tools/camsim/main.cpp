// camsim: a simulated camera on a loopback address. Prints "camsim listening on ADDR:PORT" once ready.
#include "camsim/CamSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>
#include <unistd.h>

namespace {

// The signals that end or silence the simulator, taken by the main loop with sigwaitinfo: blocked in
// every thread (the simulator's threads inherit the mask), so no handler runs on whatever thread the
// kernel picks and nothing is shared with one.
sigset_t ControlSignals() {
    // The one set serves twice in main, as the mask to block and as the set sigwaitinfo waits on,
    // so the two cannot drift apart. A signal added here also needs a meaning in main's loop, or
    // it is taken there and ignored.
    sigset_t set;
    // POSIX wants a set initialised before sigaddset touches it; without this call its other
    // members would be undefined.
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&set, sig);
    return set;
}

// The text is the printf format itself, so a percent sign in it has to be written twice. The
// defaults in parentheses are plain text, not read from camsim::Options, and have to be kept in
// step by hand.
void Usage() {
    std::printf("usage: camsim [options]\n"
                "  --addr A              IPv4 address to listen on (127.0.0.1)\n"
                "  --port N              port (15001; 0 picks a free one)\n"
                "  --model N             model code, decimal or 0x.. (0x21); below 0x20 a WZ camera\n"
                "  --res N               RV resolution code 0x20 384x288, 0x21 640x480, 0x22 1024x768 (0x21)\n"
                "  --tv N                WZ small models: 0 320x240, 1 384x288 (1)\n"
                "  --range N             current dynamic range (0)\n"
                "  --fps F               frames per second while streaming (30)\n"
                "  --log FILE            append every received packet to FILE\n"
                "  --telemetry-b         second telemetry-row layout\n"
                "  --no-marker           telemetry row without a marker\n"
                "  --level-offset N      level offset in 0.1 degC\n"
                "  --image8              WZ: stream 8-bit images\n"
                "  --focus-motor         the lens has a focus motor (information byte 341)\n"
                "  --zoom-motor          the lens has a zoom motor (information byte 342)\n"
                "  --prerender N         render N frames at start and cycle through them (less processor time)\n"
                "  --gradient            the gradient scene: 20 + 10 x / width degC, no hot spot\n"
                "  --counter-start N     first frame number of each connection (0); near 0xFFFFFFFF it wraps soon\n"
                "faults:\n"
                "  --close-after N       close the connection after N frames\n"
                "  --close-mid-frame     ... sending half of the next frame first\n"
                "  --bad-magic-after N   a packet with a wrong magic after N frames\n"
                "  --unknown-after N     an unknown packet after N frames\n"
                "  --split N             write packets in pieces of N bytes\n"
                "  --coalesce            two frames in one write\n"
                "  --silent              read but never answer (SIGUSR1 silences, SIGUSR2 resumes)\n"
                "  --answer-delay MS     answer each setting MS ms after it arrived; frames keep flowing\n"
                "  --stop-reading-after N  stop reading a connection once it carried N packets\n"
                "  --trickle-read N        read at most N bytes a second of each connection\n"
                "setup protocol:\n"
                "  --state FILE          keep the information block, counters and user palettes in FILE;\n"
                "                        read back at start when it exists\n"
                "  --nak CODE            refuse setting CODE (repeatable)\n"
                "  --system-after-block  send a system message after the first block of a connection\n"
                "  --system-word N       the system message's word (0x12345678)\n"
                "  --reset-on-info       reset the connection instead of sending the block\n"
                "  --byte OFF=V[,V...]   block bytes from OFF on (common layout; repeatable)\n");
}

// Base 0 lets the prefix choose the base: 0x21, 33 and 041 all give the same model code. Text that
// does not start with a number gives 0. The callers cast the result to the width of the option's
// field.
long Number(const char* text) {
    return std::strtol(text, nullptr, 0);
}

// "OFF=V[,V...]": an offset and the bytes from it; false when the text is not that.
bool ParseBytes(const std::string& text, std::size_t& offset, std::vector<std::uint8_t>& bytes) {
    const std::size_t eq = text.find('=');
    // An equals sign at position 0 needs its own test: strtoul would consume nothing and stop
    // right on it, which the check of end below would accept as offset 0.
    if (eq == std::string::npos || eq == 0)
        return false;
    char* end = nullptr;
    const unsigned long at = std::strtoul(text.c_str(), &end, 0);
    // The number has to end exactly at the equals sign: "12=1" passes, while "12x=1" stops at the
    // x and is refused.
    if (end != text.c_str() + eq || at >= qvlink::wire::info::kSize)
        return false;
    offset = at;
    std::size_t pos = eq + 1;
    // The bound is inclusive so that a trailing comma is noticed: in "10=1," pos becomes 5, the
    // size of the text, and the empty item found there is refused. Without that comma pos ends one
    // past the size and the loop stops.
    while (pos <= text.size()) {
        // After the last comma find returns npos; min turns that into the end of the text, so the
        // last item is cut like the others.
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string item = text.substr(pos, comma - pos);
        const long v = std::strtol(item.c_str(), &end, 0);
        // strtol leaves end on the terminator for an empty item too, so emptiness is tested
        // separately or it would count as 0. The range admits signed and unsigned spellings of a
        // byte: -50 and 206 are both stored as 0xCE.
        if (item.empty() || *end != '\0' || v < -128 || v > 255)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        pos = comma + 1;
    }
    return !bytes.empty();
}

} // namespace

int main(int argc, char** argv) {
    camsim::Options o;
    // Kept aside while parsing, because the patches go in after the state file has been restored;
    // applied earlier, the stored block would replace them.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> patches;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument whatever it looks like and moves i onto it, so the loop's own
        // increment then steps past the value. It must be called once per option, since each call
        // consumes an argument.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "camsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // When an option is repeated the last value wins, except for --nak and --byte, which
        // collect. The two 32-bit options use strtoul instead of Number: where long has 32 bits,
        // strtol would stop at 0x7FFFFFFF and 0xFFFFFFFF could not be given.
        if (a == "--addr")
            o.address = value();
        else if (a == "--port")
            o.port = static_cast<std::uint16_t>(Number(value()));
        else if (a == "--model")
            o.model = static_cast<std::uint8_t>(Number(value()));
        else if (a == "--res")
            o.resolution = static_cast<std::uint8_t>(Number(value()));
        else if (a == "--tv")
            o.tvSystem = static_cast<std::uint8_t>(Number(value()));
        else if (a == "--range")
            o.rangeIndex = static_cast<std::uint8_t>(Number(value()));
        else if (a == "--fps")
            o.fps = std::atof(value());
        else if (a == "--log")
            o.logPath = value();
        else if (a == "--telemetry-b")
            o.telemetryLayoutB = true;
        else if (a == "--no-marker")
            o.noTelemetryMarker = true;
        else if (a == "--focus-motor")
            o.focusMotor = 1;
        else if (a == "--zoom-motor")
            o.zoomMotor = 1;
        else if (a == "--gradient")
            o.gradientX = true;
        else if (a == "--level-offset")
            o.levelOffset = static_cast<std::int16_t>(Number(value()));
        else if (a == "--image8")
            o.image8 = true;
        else if (a == "--counter-start")
            o.counterStart = static_cast<std::uint32_t>(std::strtoul(value(), nullptr, 0));
        else if (a == "--prerender")
            o.prerender = static_cast<int>(Number(value()));
        else if (a == "--close-after")
            o.closeAfterFrames = static_cast<int>(Number(value()));
        else if (a == "--close-mid-frame")
            o.closeMidFrame = true;
        else if (a == "--bad-magic-after")
            o.badMagicAfterFrames = static_cast<int>(Number(value()));
        else if (a == "--unknown-after")
            o.unknownPacketAfterFrames = static_cast<int>(Number(value()));
        else if (a == "--split")
            o.splitWrites = static_cast<int>(Number(value()));
        else if (a == "--coalesce")
            o.coalesce = true;
        else if (a == "--silent")
            o.silent = true;
        else if (a == "--answer-delay")
            o.answerDelayMs = static_cast<int>(Number(value()));
        else if (a == "--stop-reading-after")
            o.stopReadingAfter = static_cast<int>(Number(value()));
        else if (a == "--trickle-read")
            o.trickleBytesPerSecond = static_cast<int>(Number(value()));
        else if (a == "--state")
            o.statePath = value();
        else if (a == "--nak")
            o.nakCodes.push_back(static_cast<std::uint16_t>(Number(value())));
        else if (a == "--system-after-block")
            o.systemAfterBlock = true;
        else if (a == "--system-word")
            o.systemWord = static_cast<std::uint32_t>(std::strtoul(value(), nullptr, 0));
        else if (a == "--reset-on-info")
            o.resetInsteadOfBlock = true;
        else if (a == "--byte") {
            // Declared inside the branch so that each --byte starts with an empty list; ParseBytes
            // appends and does not clear.
            std::size_t offset = 0;
            std::vector<std::uint8_t> bytes;
            const std::string text = value();
            if (!ParseBytes(text, offset, bytes)) {
                std::fprintf(stderr,
                             "camsim: --byte wants OFFSET=V[,V...] with an offset below 512 and bytes, not '%s'\n",
                             text.c_str());
                // Status 2 stands for a command line that cannot be used; failures after parsing
                // return 1.
                return 2;
            }
            patches.emplace_back(offset, std::move(bytes));
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "camsim: unknown option '%s' (see --help)\n", a.c_str());
            return 2;
        }
    }
    // The sizes are required outputs of FrameGeometry but are not used here; the call is made for
    // its result, and a false one is a warning that does not stop the start.
    int w, h, rows;
    if (!camsim::FrameGeometry(o, w, h, rows))
        // The block carries the code as given (a camera newer than its peer); there is no frame to stream.
        std::fprintf(stderr, "camsim: unknown resolution code 0x%02X: the block says so, no frames are sent\n",
                     o.resolution);
    // Blocked before the simulator exists, since a thread takes its mask from its creator at
    // creation. With the signals unblocked, the default action of each of the four, SIGUSR1 and
    // SIGUSR2 included, is to end the process, and sim.Stop() would not run.
    const sigset_t control = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &control, nullptr);
    // A write to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    camsim::Simulator sim(o);
    // What a test stored survives a restart: the camera takes back the state it kept. A state file
    // it cannot take is left as it is.
    std::error_code missing;
    // With the error_code overload a path that cannot be examined counts as absent instead of
    // throwing. A path with no file yet is the normal first start; the file is written further
    // down.
    if (!o.statePath.empty() && std::filesystem::exists(o.statePath, missing)) {
        camsim::SetupState stored;
        std::string error;
        // Both failures end up in the one string: a failed read leaves its own text there, and a
        // failed restore has its text wrapped with the path. RestoreState runs only on a state
        // that was read.
        if (camsim::Simulator::ReadStateFile(o.statePath, stored, error) && !sim.RestoreState(stored, error))
            error = "the state file " + o.statePath + " does not fit: " + error;
        if (!error.empty()) {
            std::fprintf(stderr, "camsim: %s (remove it to start from the factory settings)\n", error.c_str());
            // Leaving here, ahead of WriteStateFile, is what keeps the rejected file as it was.
            return 1;
        }
    }
    for (const auto& [offset, bytes] : patches)
        sim.PatchBlock(offset, bytes);
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        return 1;
    }
    // Written before the ready line, so whoever waits for that line finds the file in place, and a
    // path that cannot be written ends the start at once. The simulator is already running, hence
    // the Stop.
    if (!o.statePath.empty() && !camsim::Simulator::WriteStateFile(sim.State(), o.statePath)) {
        std::fprintf(stderr, "camsim: cannot write the state file %s\n", o.statePath.c_str());
        sim.Stop();
        return 1;
    }
    // The port comes from the simulator and not from the options, because with --port 0 the number
    // is known only after Start.
    std::printf("camsim listening on %s:%u\n", o.address.c_str(), static_cast<unsigned>(sim.Port()));
    // Into a pipe stdout is fully buffered; unflushed, the line would stay in the buffer while a
    // parent process waits for it.
    std::fflush(stdout);
    for (bool quit = false; !quit;) {
        // Takes one pending signal per call. A failed call returns -1, which matches none of the
        // signals, so the loop simply waits again.
        const int sig = sigwaitinfo(&control, nullptr);
        if (sig == SIGUSR1 || sig == SIGUSR2)
            sim.SetSilent(sig == SIGUSR1);
        else
            quit = sig == SIGINT || sig == SIGTERM;
    }
    sim.Stop();
    return 0;
}
