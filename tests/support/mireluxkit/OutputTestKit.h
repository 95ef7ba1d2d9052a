// Test rig of the output jobs: a fixed clock, a synthetic frame source and file helpers.
#pragma once

#include "model/output/OutputListManager.h"

#include <algorithm>
#include <array>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace outputtest {

// 2024-01-05 14:30:12.345 local, tick 1000; tests move both by hand.
class FakeClock : public IOutputClock {
public:
    FakeClock() {
        m_now.year = 2024;
        m_now.month = 1;
        m_now.day = 5;
        m_now.hour = 14;
        m_now.minute = 30;
        m_now.second = 12;
        m_now.millisecond = 345;
    }
    std::uint32_t Tick() override { return m_tick.load(); }
    platform::LocalTime Now() override {
        std::lock_guard lock(m_lock);
        return m_now;
    }
    void SetTick(std::uint32_t t) { m_tick = t; }
    // Moves the tick alone; the time Now() returns stays where it is. The unsigned sum wraps, so
    // 0xFFFFFFFF advanced by 2 gives 1.
    void Advance(std::uint32_t ms) { m_tick += ms; }
    // Stores the value without a carry into the seconds, so keep it within 0 to 999.
    void SetMillisecond(int ms) {
        std::lock_guard lock(m_lock);
        m_now.millisecond = ms;
    }

private:
    std::atomic<std::uint32_t> m_tick{1000};
    std::mutex m_lock;
    platform::LocalTime m_now;
};

// A frame of width x height whose temperature at (x, y) is base + x + 10 y, with ROIs and alarms as set.
class FakeSource : public IOutputFrameSource {
public:
    FakeSource(int width, int height) : m_width(width), m_height(height) {
        m_temp.resize(std::size_t(width) * height);
        m_colour.resize(std::size_t(width) * height);
        m_mask.resize(std::size_t(width) * height, 0);
        // One row more than the picture has: a 4 x 3 source holds 16 raw words, not 12.
        m_raw.resize(std::size_t(width) * (height + 1), 0);
        SetBase(0.25f);
        for (int i = 0; i < 257; ++i)
            m_grey[std::size_t(i)] = 20.0f + float(i) / 16.0f;
        // The top byte is fixed at 0xFF and the other three step at different rates, so swapped
        // channels show: i = 100 gives 0xFFBC2C64.
        for (std::size_t i = 0; i < m_colour.size(); ++i)
            m_colour[i] = 0xFF000000u | std::uint32_t((i * 7) & 0xFF) << 16 | std::uint32_t((i * 3) & 0xFF) << 8 |
                          std::uint32_t(i & 0xFF);
        // Runs from 1000 to 5999 and then starts again, which keeps the values within 16 bits;
        // index 5000 holds 1000 once more.
        for (std::size_t i = 0; i < m_raw.size(); ++i)
            m_raw[i] = std::uint16_t(1000 + i % 5000);
        // Writes a byte pattern straight over the camera info, cut to 8 bits: byte 20 is 261,
        // stored as 5.
        auto* info = reinterpret_cast<std::uint8_t*>(&m_camData.cameraInfo);
        for (int i = 0; i < 512; ++i)
            info[i] = std::uint8_t(i * 13 + 1);
        // Must follow the loop, which has just put 53 here.
        info[4] = 0x20; // model code
    }

    // Takes m_lock, which is not recursive, so the caller must not hold it.
    void SetBase(float base) {
        std::lock_guard lock(m_lock);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                m_temp[std::size_t(y) * m_width + x] = base + float(x) + 10.0f * float(y);
    }

    // Lends pointers into this object's own buffers and copies no pixels. They keep their address
    // because the buffers are sized once, in the constructor, but the source has to outlive the
    // view.
    bool GetFrame(_output_frame_view_& v) override {
        ++frames;
        v.m_nWidth = m_width;
        v.m_nHeight = m_height;
        v.m_pTemp = m_temp.data();
        v.m_pGreyScale = m_grey.data();
        v.m_pColour = m_colour.data();
        v.m_pCamData = &m_camData;
        v.m_pRaw = m_raw.data();
        v.m_nFrameROIIdx = 0;
        v.m_bMinMax = true;
        // Temperature grows with both x and y, so the first pixel is the minimum and the last the
        // maximum. For 4 x 3 at base 0.25 that is 0.25 and 0.25 + 3 + 20 = 23.25.
        v.m_fMin = m_temp.front();
        v.m_fMax = m_temp.back();
        v.m_fMaxX = float(m_width - 1);
        v.m_fMaxY = float(m_height - 1);
        return true;
    }
    bool GetROI(int index, _output_roi_info_& roi) override {
        std::lock_guard lock(m_lock);
        // The first record with this index wins if it was added twice. An index outside 0 to 19 is
        // refused even when such a record exists.
        for (const auto& r : rois)
            if (r.m_nIndex == index && index >= 0 && index < 20) {
                roi = r;
                return true;
            }
        return false;
    }
    const float* GetLocalTemp(int) override { return nullptr; }
    // Copies the whole mask, so `out` needs room for width x height words.
    bool GetROIMask(std::uint32_t* out) override {
        std::copy(m_mask.begin(), m_mask.end(), out);
        return true;
    }
    std::vector<_output_alarm_info_> GetAlarms() override {
        std::lock_guard lock(m_lock);
        return alarms;
    }
    void GetViewFacts(_output_frame_info_& s) override {
        // Three bytes per entry, each following its own ramp, so a mixed-up order is visible:
        // entry 10 is 10, 245, 5.
        for (int i = 0; i < 256; ++i) {
            s.m_palette[std::size_t(i) * 3] = std::uint8_t(i);
            s.m_palette[std::size_t(i) * 3 + 1] = std::uint8_t(255 - i);
            s.m_palette[std::size_t(i) * 3 + 2] = std::uint8_t(i / 2);
        }
        s.m_bAlarmOption = alarmOption;
        s.m_nDynamicRange = 1;
        s.m_fEmissivity = 0.9f;
        s.m_fAtmTemp = 22.5f;
        s.m_fAtmTrans = 0.98f;
        s.m_fZeroOffset = -1.75f;
    }
    // Hands out a copy made under the lock, so later changes by the test do not reach a caller
    // that already has its settings.
    _output_settings_ GetSettings() override {
        std::lock_guard lock(m_lock);
        return settings;
    }

    // Marks ROI `index` (bounding box inclusive) and the pixels of `inside` in the mask.
    void AddROI(int index, const std::string& name, std::array<int, 4> box,
                const std::vector<std::pair<int, int>>& inside) {
        _output_roi_info_ r;
        r.m_nIndex = index;
        r.m_bInUse = 1;
        r.m_strName = name;
        r.m_nLeft = box[0];
        r.m_nTop = box[1];
        r.m_nRight = box[2];
        r.m_nBottom = box[3];
        {
            std::lock_guard lock(m_lock);
            rois.push_back(r);
        }
        // Each ROI owns one bit, so overlapping ROIs share a pixel without erasing each other:
        // ROIs 0 and 3 together give 1 | 8 = 9. The index must stay below 32 and the points inside
        // the frame; they are not checked against the box.
        for (auto [x, y] : inside)
            m_mask[std::size_t(y) * m_width + x] |= 1u << index;
    }

    float TempAt(int x, int y) const { return m_temp[std::size_t(y) * m_width + x]; }

    // Guards settings, rois and alarms, which the getters copy under it. Hold it when changing
    // these members while another thread may be calling the getters.
    std::mutex m_lock;
    _output_settings_ settings;
    std::vector<_output_roi_info_> rois;
    std::vector<_output_alarm_info_> alarms;
    int alarmOption = 0;
    // Counts the GetFrame calls; atomic, so a test can read it while another thread fetches
    // frames.
    std::atomic<int> frames{0};
    IRF_IR_CAM_DATA_T m_camData{};
    std::vector<std::uint16_t> m_raw;

private:
    int m_width, m_height;
    std::vector<float> m_temp;
    std::array<float, 257> m_grey{};
    std::vector<std::uint32_t> m_colour;
    std::vector<std::uint32_t> m_mask;
};

// printf's "%.2f" in the "C" locale, the truth the CSV cells are held to; the program itself may run
// under a decimal-comma locale.
inline std::string PrintfFixed2(double v) {
    // Made once and kept for the life of the process, since later calls use it again.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    // Switches the calling thread only, where setlocale would change the whole process and with it
    // the locale the program is tested under.
    const locale_t previous = uselocale(c);
    // The longest finite double needs a sign, 309 digits, the point and two decimals, 313
    // characters in all, so nothing is cut.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    uselocale(previous);
    return buf;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::filesystem::path DataDir() {
    const char* dir = std::getenv("QV_OUTPUT_TEST_DATA");
    // The fallback is relative, so it depends on the directory the test is started from.
    return dir ? std::filesystem::path(dir) : std::filesystem::path("data");
}

inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path());
    // A directory iterator promises no order; sorting makes the result comparable between runs.
    std::sort(out.begin(), out.end());
    return out;
}

// While it lives, no file of this process grows beyond `bytes`, as on a drive that has no room
// left: a write past it is cut short and fails (the signal the kernel sends for it is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Ignored before the limit drops, because the signal's default action ends the process.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers the soft limit only. The hard limit stays, as an unprivileged process could not
        // raise it again in the destructor.
        const rlimit limit{bytes, m_old.rlim_max};
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undoes the steps in reverse, so the signal is still ignored for as long as the limit holds.
    // Nested limits must end in reverse order too, since each restores what it found.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
    bool m_ok = false;
};

} // namespace outputtest
