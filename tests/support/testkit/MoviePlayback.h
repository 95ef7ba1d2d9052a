// How a movie file plays, as FFmpeg's tools read it: the frames its index names, the frames that
// decode, and what the decoder complained of on the way to the end.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace qvtest {

struct MoviePlayback {
    std::string codec;       // empty when the file is no movie
    int indexedFrames = -1;  // the stream header's count (-1: none)
    int decodedFrames = -1;  // frames decoded from start to end
    std::string decodeNotes; // the decoder's errors while playing it to its end
};

inline std::string RunForOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

inline MoviePlayback PlayMovie(const std::filesystem::path& movie) {
    const std::string quoted = "'" + movie.string() + "'";
    std::map<std::string, std::string> info;
    std::istringstream probe(RunForOutput("/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                          "stream=codec_name,nb_frames,nb_read_frames -of default=nw=1 " +
                                          quoted + " 2>/dev/null"));
    for (std::string line; std::getline(probe, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            info[line.substr(0, eq)] = line.substr(eq + 1);
    MoviePlayback p;
    p.codec = info["codec_name"];
    const auto number = [](const std::string& s) { return s.empty() || s == "N/A" ? -1 : std::stoi(s); };
    p.indexedFrames = number(info["nb_frames"]);
    p.decodedFrames = number(info["nb_read_frames"]);
    p.decodeNotes = RunForOutput("/usr/bin/ffmpeg -nostdin -v error -i " + quoted + " -f null - 2>&1");
    return p;
}

} // namespace qvtest
