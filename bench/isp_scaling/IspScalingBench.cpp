// Engine objects side by side, as four live screens run them: K objects on K threads of one process
// (K = 1, 2, 4) against the same K as separate processes, each object running a camera's frame chain
// through the exported interface. Prints frames/s of every run and the ratios, so one run shows how
// far threads of one process get behind processes.
//
//   bench_isp_scaling [--seconds S] [--rounds R] [--width W] [--height H] [--agc MODE] [--single 1]
//
// --single 1 runs one object on one thread only, round after round, for the single-camera figure.
#include "qv_isp_object/IspExports.h"

#include "ispkit/RoiParam.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Defaults for a run without arguments; Parse replaces them. The object is passed by const
// reference to threads and is inherited by forked children.
struct Settings {
    double seconds = 2.0;
    int rounds = 3;
    int width = 1024, height = 768;
    int agc = 0;
    bool single = false;
};

// One camera's engine object with its images: raw to temperature, ROI statistics, histogram, grey
// image and paletted image each frame.
class Camera {
public:
    // When the engine object can't be made, the constructor returns early with m_obj at 0 and the
    // image buffers empty, so callers must ask Ok() before Frame().
    explicit Camera(const Settings& s) : m_w(s.width), m_h(s.height), m_agc(s.agc) {
        const std::size_t n = std::size_t(m_w) * m_h;
        __qv_camera_isp_initial_configuration__ cfg;
        std::memset(&cfg, 0, sizeof cfg);
        cfg.image.width = m_w;
        cfg.image.height = m_h;
        cfg.ranges[0] = {-30.0f, 130.0f, 2000, 14000};
        cfg.range_mask = 1;
        __qv_camera_isp_sdk_error_code__ err = NONE;
        m_obj = QISPCPUSDK_CreateObject(&cfg, nullptr, &err);
        if (!m_obj)
            return;
        auto roi = qvtest::RoiParam(QV_ROI_RECTANGLE, 0, 0, m_w, m_h);
        QISPCPUSDK_SetROI(m_obj, &roi, 0);
        // The centred half-size box: at 1024 x 768 it starts at 256, 192 and measures 512 x 384.
        roi = qvtest::RoiParam(QV_ROI_RECTANGLE, m_w / 4, m_h / 4, m_w / 2, m_h / 2);
        QISPCPUSDK_SetROI(m_obj, &roi, 1);
        __qv_camera_isp_sdk_palette_config_param__ pal;
        std::memset(&pal, 0, sizeof pal);
        pal.palette_index = 2;
        pal.bits_per_pixel = 32;
        QISPCPUSDK_SetPalette(m_obj, &pal);
        m_raw.resize(n);
        // The pattern needs no random numbers, so each object gets the same load. Counts run from
        // 3000 to 11999, inside the range's 2000 to 14000: x = 1000, y = 100 gives 3000 + 7500 =
        // 10500.
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                m_raw[std::size_t(y) * m_w + x] = static_cast<std::uint16_t>(3000 + (x * 7 + y * 5) % 9000);
        m_temp.resize(n);
        m_grey.resize(n);
        m_bitmap.resize(4 * n);
        m_table.resize(257);
        m_edges.resize(257);
        m_bins.resize(256);
    }
    ~Camera() {
        if (m_obj)
            QISPCPUSDK_DeleteObject(m_obj);
    }
    // The destructor deletes the engine object, so a copy would delete the same handle twice.
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    bool Ok() const { return m_obj != 0; }

    // The order matters: the temperatures feed the statistics, histogram and grey image, and the
    // grey image feeds the paletted one. The &= doesn't short-circuit, so later calls still run
    // after a failure and the frame reports false at the end.
    bool Frame() {
        const __qv_camera_isp_sdk_agc_config_param__ agc{m_agc, 0.0f, 100.0f, 0, 200, 1.0f};
        const __qv_camera_isp_sdk_histogram_config__ hreq{1, 256, 0.0f, 100.0f};
        // Both ROI calls overwrite this one record; only their time and return code count here.
        __qv_camera_isp_sdk_roi_statistics__ stats;
        bool ok = QISPCPUSDK_Raw2Temp(m_obj, m_temp.data(), m_raw.data(), 0) == SUCCESS;
        ok &= QISPCPUSDK_GetROIStats(m_obj, &stats, m_temp.data(), 0) == SUCCESS;
        ok &= QISPCPUSDK_GetROIStats(m_obj, &stats, m_temp.data(), 1) == SUCCESS;
        ok &= QISPCPUSDK_GetHistogram(m_obj, m_bins.data(), m_edges.data(), m_temp.data(), &hreq) == SUCCESS;
        ok &= QISPCPUSDK_GetGreyImage(m_obj, m_grey.data(), m_table.data(), m_temp.data(), &agc) == SUCCESS;
        ok &= QISPCPUSDK_GetPalettedImage(m_obj, m_bitmap.data(), m_grey.data()) == SUCCESS;
        return ok;
    }

private:
    int m_w, m_h, m_agc;
    std::uint64_t m_obj = 0;
    std::vector<std::uint16_t> m_raw;
    std::vector<float> m_temp, m_table, m_edges;
    std::vector<std::uint8_t> m_grey, m_bitmap;
    std::vector<int> m_bins;
};

// Frames until the time is up; -1 when the object could not be made or a call failed.
long RunFor(Camera& cam, Clock::time_point end) {
    // The clock is looked at between frames only, so the last frame may end after the deadline.
    // Callers therefore divide by the time that really passed, not by the seconds asked for.
    long frames = 0;
    while (Clock::now() < end) {
        if (!cam.Frame())
            return -1;
        ++frames;
    }
    return frames;
}

// K objects on K threads: all are made before the clock starts.
double ThreadsFps(const Settings& s, int k) {
    // Workers meet this thread at the barrier twice: first when their cameras are built, then when
    // the end time is set. Each worker writes its own element of frames, and the joins make those
    // visible here, so no lock is needed.
    std::vector<long> frames(std::size_t(k), 0);
    std::atomic<Clock::time_point> end{};
    std::barrier ready(k + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < k; ++i)
        threads.emplace_back([&, i] {
            Camera cam(s);
            // A worker whose camera failed still arrives both times; if it left early, the other
            // threads would wait at the barrier for ever.
            ready.arrive_and_wait();
            ready.arrive_and_wait(); // the end time is set
            frames[std::size_t(i)] = cam.Ok() ? RunFor(cam, end.load()) : -1;
        });
    ready.arrive_and_wait();
    const auto start = Clock::now();
    end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));
    ready.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    long total = 0;
    // One failed worker voids the whole run, as a sum over fewer objects would look like a slow
    // but valid result.
    for (long f : frames) {
        if (f < 0)
            return -1;
        total += f;
    }
    // Two threads with 120 and 118 frames in 2.0 s give 119 frames/s together.
    return double(total) / std::chrono::duration<double>(Clock::now() - start).count();
}

// K processes of one object each; each reports its frames and its own running time through a pipe.
double ProcessesFps(const Settings& s, int k) {
    // All children share three pipes: ready carries one byte from each child once its camera is
    // built, go carries one byte back to each, and result carries the reports.
    int ready[2], go[2], result[2];
    if (pipe(ready) != 0 || pipe(go) != 0 || pipe(result) != 0)
        return -1;
    std::vector<pid_t> children;
    for (int i = 0; i < k; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Preset as a failure; the time of 1 keeps the division harmless.
            double report[2] = {-1, 1};
            {
                // The inner scope destroys the camera before the report goes out, because _exit
                // runs no destructors.
                Camera cam(s);
                char c = 'r';
                (void)!write(ready[1], &c, 1);
                (void)!read(go[0], &c, 1);
                const auto start = Clock::now();
                const auto end =
                    start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));
                const long frames = cam.Ok() ? RunFor(cam, end) : -1;
                report[0] = double(frames);
                report[1] = std::chrono::duration<double>(Clock::now() - start).count();
            }
            (void)!write(result[1], report, sizeof report);
            // _exit leaves the inherited stdout buffer unflushed. A normal exit would print the
            // parent's pending "round" text again from each child.
            _exit(0);
        }
        // A failed fork adds no child, so the loops below wait only for processes that exist, and
        // the count check then fails the run.
        if (pid > 0)
            children.push_back(pid);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        char c;
        (void)!read(ready[0], &c, 1);
    }
    // Each child reads exactly one byte, so this single write releases them all.
    const std::string gos(children.size(), 'g');
    (void)!write(go[1], gos.data(), gos.size());
    double fps = 0;
    bool ok = int(children.size()) == k;
    for (std::size_t i = 0; i < children.size(); ++i) {
        double report[2];
        // A report is 16 bytes, small enough for a pipe write to be atomic, so reports from
        // several children don't mix. Their order is irrelevant because the rates are summed: 200
        // frames in 2.0 s and 190 in 1.9 s make 200 frames/s.
        if (read(result[0], report, sizeof report) != sizeof report || report[0] < 0)
            ok = false;
        else
            fps += report[0] / report[1];
    }
    // Waiting here also keeps this run's children from overlapping with the next run.
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1], result[0], result[1]})
        close(fd);
    return ok ? fps : -1;
}

// Arguments are taken in pairs; an unknown name is skipped with its value, and a last name without
// a value is ignored. Text that is no number reads as 0, which the lower limits turn into 0.1 s, 1
// round or 1 pixel.
Settings Parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--seconds")
            s.seconds = std::max(0.1, std::atof(v));
        else if (a == "--rounds")
            s.rounds = std::max(1, std::atoi(v));
        else if (a == "--width")
            s.width = std::max(1, std::atoi(v));
        else if (a == "--height")
            s.height = std::max(1, std::atoi(v));
        else if (a == "--agc")
            s.agc = std::atoi(v);
        else if (a == "--single")
            s.single = std::atoi(v) != 0;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const Settings s = Parse(argc, argv);
    std::printf("%dx%d, AGC mode %d, %.1f s a run, %d rounds; frames/s of all objects together\n", s.width, s.height,
                s.agc, s.seconds, s.rounds);
    if (s.single) {
        double best = 0;
        for (int round = 0; round < s.rounds; ++round) {
            const double fps = ThreadsFps(s, 1);
            best = std::max(best, fps);
            std::printf("round %d: 1 thr %7.1f\n", round + 1, fps);
        }
        std::printf("best: %.1f frames/s\n", best);
        return best > 0 ? 0 : 1;
    }
    constexpr int kCounts[] = {1, 2, 4};
    // Row 0 holds threads and row 1 processes, with columns in the order of kCounts. Starting from
    // 0 means a failed run's -1 never becomes a best.
    double best[2][3] = {};
    for (int round = 0; round < s.rounds; ++round) {
        std::printf("round %d:", round + 1);
        // The processes are forked before this process has ever run a second thread.
        for (int j = 0; j < 3; ++j) {
            const double fps = ProcessesFps(s, kCounts[j]);
            best[1][j] = std::max(best[1][j], fps);
            std::printf("  %d proc %7.1f", kCounts[j], fps);
        }
        for (int j = 0; j < 3; ++j) {
            const double fps = ThreadsFps(s, kCounts[j]);
            best[0][j] = std::max(best[0][j], fps);
            std::printf("  %d thr %7.1f", kCounts[j], fps);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (best[0][0] <= 0 || best[1][0] <= 0) {
        std::fprintf(stderr, "engine object not made or a call failed\n");
        return 1;
    }
    std::printf("\nbest of the rounds, frames/s:\n");
    std::printf("  %-22s %8s %8s %8s\n", "", "K=1", "K=2", "K=4");
    std::printf("  %-22s %8.1f %8.1f %8.1f\n", "K threads, 1 process", best[0][0], best[0][1], best[0][2]);
    std::printf("  %-22s %8.1f %8.1f %8.1f\n", "K processes", best[1][0], best[1][1], best[1][2]);
    // 1.00 is perfect scaling: 100 frames/s for one thread and 320 for four give 320 / 400 = 0.80.
    std::printf("\n  4 threads / (4 x 1 thread):   %.2f\n", best[0][2] / (4 * best[0][0]));
    std::printf("  4 threads / 4 processes:      %.2f\n", best[0][2] / best[1][2]);
    std::printf("  4 processes / (4 x 1 process): %.2f\n", best[1][2] / (4 * best[1][0]));
    return 0;
}
