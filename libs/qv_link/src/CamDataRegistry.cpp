/*
 * Keeps a fixed pool of slots, each with frame buffers and up to four raw-to-temperature tables
 * built from a camera's information block, and converts between raw counts and temperatures with
 * them. A slot is claimed under a non-zero key made from a socket or a record address, filled from
 * that block, and then attached to the caller's record, which the exported functions check before
 * use. Cameras with the built-in model code read two shared tables instead, filled once when the
 * library loads. The camera information must therefore be in the record before a slot is created,
 * and the record must stay at the same address until it is closed.
 */
#include "CamDataRegistry.h"

#include "FrameCorrection.h"

#include "qv_link/QvByteReader.h"
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkProtocol.h"
#include "platform/sys/ThreadSafety.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qvlink {
namespace {

// Held while slots are claimed, rebuilt or released. SlotAt and RecordSlot hand out pointers
// without taking it, so a caller must not let its slot be released while it still uses one.
qv::Mutex g_registryLock;
IRF_CAM_DATA_SLOT_T g_slots[kSlotCount];
float g_normal[65536];
float g_high[65536];

// Degrees per raw count over the 12000 counts from 2000 to 14000: 160 / 12000 for -30 to 130, and
// below it 670 / 12000 for -10 to 660.
constexpr float kNormalSlope = 0.013333334f;
constexpr float kHighSlope = 0.055833332f;

// Fills every possible 16-bit count, so a lookup needs no bounds check for such values. With the
// normal range, raw 8000 gives 6000 * 0.0133333 - 30, about 50 degrees. Counts outside 2000 to
// 14000 hold the plain limits here, while BuiltinRawToTemp reports them one degree beyond.
void BuildBuiltin(float* table, float lower, float upper, float slope) {
    for (int i = 0; i < 65536; ++i) {
        if (i < 2000)
            table[i] = lower;
        else if (i > 14000)
            table[i] = upper;
        else
            table[i] = std::clamp(static_cast<float>(i - 2000) * slope + lower, lower, upper);
    }
}

// Precondition: highestRaw is above lowestRaw, since the slope divides by their difference.
void SetRange(IRF_RANGE_TABLE_T& range, const char* name, std::size_t nameLen, std::uint16_t lowestRaw,
              std::uint16_t highestRaw, float lower, float upper) {
    std::memset(range.name, 0, sizeof range.name);
    // At most 10 of the 24 bytes are copied, so the cleared rest always terminates the name.
    std::memcpy(range.name, name, std::min<std::size_t>(nameLen, 10));
    range.lowestRaw = lowestRaw;
    range.highestRaw = highestRaw;
    range.rawSpan = static_cast<std::uint16_t>(highestRaw - lowestRaw);
    range.lowerTemp = lower;
    range.upperTemp = upper;
    range.tempSpan = upper - lower;
    range.slope = range.tempSpan / static_cast<float>(range.rawSpan);
}

// Counts outside the raw limits get a value 0.1 beyond the temperature limits, so they can be told
// from a true limit reading. The clamp stops rounding in the slope from pushing an in-range count
// past a limit.
void BuildRangeTable(IRF_RANGE_TABLE_T& range) {
    const float lower = range.lowerTemp;
    const float upper = range.upperTemp;
    for (int i = 0; i < 65536; ++i) {
        if (i < range.lowestRaw)
            range.table[i] = lower - 0.1f;
        else if (i > range.highestRaw)
            range.table[i] = upper + 0.1f;
        else
            range.table[i] = std::clamp(lower + static_cast<float>(i - range.lowestRaw) * range.slope, lower, upper);
    }
}

// The buffer pointers are left alone: they belong to the slot for the life of the library and are
// reused by the next owner. A zero key is what marks the slot as free.
void ClearSlot(IRF_CAM_DATA_SLOT_T& slot) {
    slot.key = 0;
    slot.index = 0;
    slot.mask = 0;
    std::memset(slot.ranges, 0, sizeof slot.ranges);
}

// What a slot's ranges are built from, read out of a camera's information block: the same block gives
// the same values, and the same values the same tables.
struct RangeSource {
    std::array<char, 10> name{};
    std::uint16_t lowestRaw = 0;
    std::uint16_t highestRaw = 0;
    std::int16_t lowerTenth = 0;
    std::int16_t upperTenth = 0;
    bool operator==(const RangeSource&) const = default;
};

// Equality decides whether RetakeSlot may keep existing tables. Ranges that cannot be used stay at
// their defaults, so differences in their contents do not force a rebuild.
struct SlotSource {
    bool builtin = false;
    std::uint16_t listed = 0; // ranges of the block with a usable span
    std::array<RangeSource, 4> ranges{};
    bool operator==(const SlotSource&) const = default;
};

// The values each slot was last built from (valid while the slot is taken).
std::array<SlotSource, kSlotCount> g_sources QV_GUARDED_BY(g_registryLock);

// The built-in model ignores the block's range entries, so its sources always compare equal.
SlotSource SourceOf(const IRF_CAMERA_INFO_T& info) {
    SlotSource source;
    if (info.modelCode == IRF_MODEL_RV_BUILTIN) {
        source.builtin = true;
        return source;
    }
    const std::uint16_t mask = info.rangeMask;
    auto in = ByteReader::Over(info);
    // Entries are packed in the block, one per set mask bit: j is the range index and k the entry
    // index. With mask binary 101, entry 0 describes range 0 and entry 1 describes range 2.
    int k = 0;
    for (int j = 0; j < 4; ++j) {
        if (!(mask & (1u << j)))
            continue;
        namespace field = wire::info;
        RangeSource r;
        r.lowerTenth = static_cast<std::int16_t>(in.LE16At(field::kRangeLower.at(k).offset));
        r.upperTenth = static_cast<std::int16_t>(in.LE16At(field::kRangeUpper.at(k).offset));
        r.lowestRaw = in.LE16At(field::kRangeLowestRaw.at(k).offset);
        r.highestRaw = in.LE16At(field::kRangeHighestRaw.at(k).offset);
        const auto nameBytes = in.BytesAt(field::kRangeName.at(k).offset, field::kRangeName.first.width);
        const char* name = reinterpret_cast<const char*>(nameBytes.data());
        // A name may fill its field without a terminator, so its length is bounded by both the
        // field and the destination.
        std::memcpy(r.name.data(), name, std::min(strnlen(name, nameBytes.size()), r.name.size()));
        // Advanced before the usability check, because a rejected range still occupies its entry
        // and the next range must read the one after it.
        ++k;
        // A range without raw span or with a non-increasing temperature span cannot be mapped: it stays absent.
        if (r.highestRaw <= r.lowestRaw || r.upperTenth <= r.lowerTenth)
            continue;
        source.ranges[static_cast<std::size_t>(j)] = r;
        source.listed = static_cast<std::uint16_t>(source.listed | (1u << j));
    }
    return source;
}

// Runs under the registry lock and leaves the key at zero; the caller sets it afterwards.
void BuildSlot(IRF_CAM_DATA_SLOT_T& slot, int index, const SlotSource& source) {
    ClearSlot(slot);
    slot.index = index;
    if (source.builtin) {
        SetRange(slot.ranges[0], "NORMAL", 6, 2000, 14000, -30.0f, 130.0f);
        // Replaces the computed slope with the constant the shared table was built with. The
        // slot's mask stays 0 for this model, so code that tests the mask must handle the built-in
        // model separately.
        slot.ranges[0].slope = kNormalSlope;
        SetRange(slot.ranges[1], "HIGH", 4, 2000, 14000, -10.0f, 660.0f);
        slot.ranges[1].slope = kHighSlope;
        std::memcpy(slot.ranges[0].table, g_normal, sizeof g_normal);
        std::memcpy(slot.ranges[1].table, g_high, sizeof g_high);
        return;
    }
    for (int j = 0; j < 4; ++j) {
        if (!(source.listed & (1u << j)))
            continue;
        const RangeSource& r = source.ranges[static_cast<std::size_t>(j)];
        // The block stores limits in tenths of a degree: -200 becomes -20.0.
        SetRange(slot.ranges[j], r.name.data(), strnlen(r.name.data(), r.name.size()), r.lowestRaw, r.highestRaw,
                 static_cast<float>(r.lowerTenth / 10.0), static_cast<float>(r.upperTenth / 10.0));
        // Written as a negation so that a NaN slope is dropped as well.
        if (!(slot.ranges[j].slope > 0.0f)) {
            std::memset(&slot.ranges[j], 0, sizeof slot.ranges[j]);
            continue;
        }
        BuildRangeTable(slot.ranges[j]);
        slot.mask = static_cast<std::uint16_t>(slot.mask | (1u << j));
    }
}

// Builds the shared tables and allocates the slot buffers at load, and frees the buffers at
// unload.
struct LibraryLifetime {
    LibraryLifetime() {
        BuildBuiltin(g_normal, -30.0f, 130.0f, kNormalSlope);
        BuildBuiltin(g_high, -10.0f, 660.0f, kHighSlope);
        for (auto& slot : g_slots) {
            std::memset(&slot, 0, sizeof slot);
            slot.pReceive = static_cast<std::uint16_t*>(std::calloc(kSlotPixels, sizeof(std::uint16_t)));
            slot.pSmoothed = static_cast<std::uint16_t*>(std::calloc(kSlotPixels, sizeof(std::uint16_t)));
            slot.pSum = static_cast<std::uint32_t*>(std::calloc(kSlotPixels, sizeof(std::uint32_t)));
            slot.pLastFrame = static_cast<std::uint16_t*>(std::calloc(kSlotPixels, sizeof(std::uint16_t)));
        }
    }
    ~LibraryLifetime() {
        for (auto& slot : g_slots) {
            std::free(slot.pReceive);
            std::free(slot.pSmoothed);
            std::free(slot.pSum);
            std::free(slot.pLastFrame);
            slot.pReceive = slot.pSmoothed = slot.pLastFrame = nullptr;
            slot.pSum = nullptr;
        }
    }
};
// Defined after the tables, slots and sources, because objects in one source file are constructed
// in order of definition and its constructor fills them.
LibraryLifetime g_lifetime;

} // namespace

// The top bit keeps the key from being zero, which would mean a free slot, and apart from ordinary
// user-space addresses used by RecordKey. Socket 5 becomes 0x8000000000000005.
std::uint64_t SocketKey(IRF_SOCKET sock) {
    return static_cast<std::uint64_t>(sock) | 0x8000000000000000ull;
}

std::uint64_t RecordKey(const IRF_IR_CAM_DATA_T* data) {
    return reinterpret_cast<std::uintptr_t>(data);
}

// Claims the first free slot and returns its index, or -1 for an older model, a zero key or a full
// pool. It does not look for an existing slot with the same key; RetakeSlot does that.
int TakeSlot(std::uint64_t key, const IRF_CAMERA_INFO_T& info) {
    if (info.modelCode < IRF_MODEL_RV_BUILTIN || key == 0)
        return -1;
    const SlotSource source = SourceOf(info);
    qv::MutexLock lock(g_registryLock);
    int index = -1;
    for (int i = 0; i < kSlotCount; ++i) {
        if (g_slots[i].key == 0) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return -1;
    IRF_CAM_DATA_SLOT_T& slot = g_slots[index];
    BuildSlot(slot, index, source);
    g_sources[static_cast<std::size_t>(index)] = source;
    // Must follow BuildSlot, which clears the key.
    slot.key = key;
    return index;
}

// Keeps the slot when key and source values are unchanged, sparing a rebuild of up to four
// 65536-entry tables. Otherwise the old slot is given up first, even if the new model gets none,
// and the index may change. The lock's scope ends before ReleaseSlot and TakeSlot, which lock for
// themselves.
int RetakeSlot(std::uint64_t key, const IRF_CAMERA_INFO_T& info) {
    if (info.modelCode >= IRF_MODEL_RV_BUILTIN && key != 0) {
        const SlotSource source = SourceOf(info);
        qv::MutexLock lock(g_registryLock);
        for (int i = 0; i < kSlotCount; ++i)
            if (g_slots[i].key == key && g_sources[static_cast<std::size_t>(i)] == source)
                return i;
    }
    ReleaseSlot(key);
    return TakeSlot(key, info);
}

int ReleaseSlot(std::uint64_t key) {
    // A zero key would otherwise match the first free slot.
    if (key == 0)
        return 0;
    qv::MutexLock lock(g_registryLock);
    for (auto& slot : g_slots) {
        if (slot.key == key) {
            ClearSlot(slot);
            return 1;
        }
    }
    return 0;
}

IRF_CAM_DATA_SLOT_T* SlotAt(int index) {
    if (index < 0 || index >= kSlotCount)
        return nullptr;
    return &g_slots[index];
}

// Index and pointer must agree and the slot must be taken. A zero-filled record is refused, for
// example: its index 0 is valid but its pointer is null.
IRF_CAM_DATA_SLOT_T* RecordSlot(const IRF_IR_CAM_DATA_T* data) {
    IRF_CAM_DATA_SLOT_T* slot = data ? SlotAt(data->slotIndex) : nullptr;
    return slot && slot == data->pSlot && slot->key != 0 ? slot : nullptr;
}

// A bad index, such as the -1 of a failed claim, detaches the record.
void AttachSlot(IRF_IR_CAM_DATA_T* data, int index) {
    IRF_CAM_DATA_SLOT_T* slot = SlotAt(index);
    if (!slot) {
        data->slotIndex = -1;
        data->rangeMask = 0;
        data->pSlot = nullptr;
        data->pSmoothed = nullptr;
        return;
    }
    data->slotIndex = index;
    // The record gets the camera's own mask, which can still list ranges that BuildSlot left out;
    // slot->mask holds only those with a table. The value 3 stands for the two built-in ranges.
    data->rangeMask = data->cameraInfo.modelCode == IRF_MODEL_RV_BUILTIN ? 3u : data->cameraInfo.rangeMask;
    data->pSlot = slot;
    data->pSmoothed = slot->pSmoothed;
}

const float* BuiltinTable(int which) {
    return which == 1 ? g_high : g_normal;
}

// An absent range gives 0.0. The two limit checks also keep any int within the table's bounds.
float SlotRawToTemp(const IRF_CAM_DATA_SLOT_T& slot, int range, int raw) {
    if (range < 0 || range >= 4 || !(slot.mask & (1u << range)))
        return 0.0f;
    const IRF_RANGE_TABLE_T& r = slot.ranges[range];
    if (raw < r.lowestRaw)
        return r.lowerTemp - 0.1f;
    if (raw > r.highestRaw)
        return r.upperTemp + 0.1f;
    return r.table[raw];
}

float BuiltinRawToTemp(std::uint8_t rangeCode, int raw) {
    const bool high = rangeCode == 1;
    if (raw < 2000)
        return high ? -11.0f : -31.0f;
    if (raw > 14000)
        return high ? 661.0f : 131.0f;
    return (high ? g_high : g_normal)[raw];
}

// True for emissivity 0.95, ambient 20 and transmission 1, the conditions at which correction
// changes nothing. Casting truncates to hundredths, so an ambient of 20.004 still counts.
bool IsStandardCorrection(const IRF_CORRECTION_PARAM_T& p) {
    return static_cast<int>(p.emissivity * 100) == 95 && static_cast<int>(p.ambientTemp * 100) == 2000 &&
           static_cast<int>(p.transmission * 100) == 100;
}

namespace {
// A Planck-shaped curve over temperature in degrees Celsius. FromRadiance is its inverse, where
// 19.051685 is 178.4 / 9.364, and needs a positive argument.
double Radiance(double t) {
    return 1.0 / (std::exp(14387.752 / ((t + 273.15) * 9.364 + 178.4)) - 1.0);
}
float FromRadiance(double r) {
    return static_cast<float>(14387.751953125 / (std::log(1.0 / r + 1.0) * 9.364) - 19.051685 - 273.15);
}
} // namespace

// Readings assume a factor of 0.95, so the object's share is solved from k * object = 0.95 *
// measured + (k - 0.95) * ambient, all as radiance. With k = 0.5 that is 1.9 * measured - 0.9 *
// ambient, which turns negative for a warm ambient; the reading is then returned unchanged.
float CorrectTemperature(float measured, const IRF_CORRECTION_PARAM_T& p) {
    const float k = p.emissivity * p.transmission;
    if (k == 0.0f)
        return measured;
    const double r = Radiance(p.ambientTemp) * (k - 0.95f) / k + Radiance(measured) * 0.95f / k;
    if (!(r > 0.0))
        return measured;
    return FromRadiance(r);
}

// Solves the same balance for the measured value. It divides by 0.95 rather than k, so k = 0 needs
// no special case and yields the ambient temperature.
float UncorrectTemperature(float object, const IRF_CORRECTION_PARAM_T& p) {
    const float k = p.emissivity * p.transmission;
    const double r = (k * Radiance(object) - (k - 0.95f) * Radiance(p.ambientTemp)) / 0.95f;
    if (!(r > 0.0))
        return object;
    return FromRadiance(r);
}

bool RvImageSize(std::uint8_t resolutionCode, int& width, int& height) {
    switch (resolutionCode) {
    case IRF_RES_384x288:
        width = 384;
        height = 288;
        return true;
    case IRF_RES_640x480:
        width = 640;
        height = 480;
        return true;
    case IRF_RES_1024x768:
        width = 1024;
        height = 768;
        return true;
    default: return false;
    }
}

} // namespace qvlink

using namespace qvlink;

// Models below IRF_MODEL_RV need no slot here and return IRF_OK with the record untouched. Calling
// again with the same information keeps the slot.
QVLINK_API IRF_RESULT_T CreateIRCamDataRV(IRF_IR_CAM_DATA_T* data) {
    if (!data)
        return IRF_NOT_SUPPORTED_PACKET;
    if (data->cameraInfo.modelCode < IRF_MODEL_RV)
        return IRF_OK;
    const int index = RetakeSlot(RecordKey(data), data->cameraInfo);
    AttachSlot(data, index);
    return index < 0 ? IRF_HANDLE_ERROR : IRF_OK;
}

// The record keeps its index and pointer, but RecordSlot refuses them while the slot is free.
QVLINK_API IRF_RESULT_T CloseIRCamDataRV(IRF_IR_CAM_DATA_T* data) {
    if (!data)
        return IRF_NOT_SUPPORTED_PACKET;
    if (data->cameraInfo.modelCode >= IRF_MODEL_RV)
        ReleaseSlot(RecordKey(data));
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T LoadIRCamDataRV(IRF_IR_CAM_DATA_T* data, const std::uint16_t* frame) {
    if (!data)
        return IRF_NOT_SUPPORTED_PACKET;
    if (data->cameraInfo.modelCode < IRF_MODEL_RV)
        return IRF_OK;
    IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
    if (!slot)
        return IRF_HANDLE_ERROR;
    if (!frame)
        return IRF_BUFFER_ALLOCATION_ERROR;
    int w = 0, h = 0;
    if (!RvImageSize(data->cameraInfo.resolutionCode, w, h))
        return IRF_HANDLE_ERROR;
    // The record's pSmoothed points at this same buffer once attached, so the result is visible
    // there. The frame must hold w * h pixels.
    Mean3x3(frame, slot->pSmoothed, slot->pSum, w, h);
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T QVSDK_GetTempRangeValue(IRF_IR_CAM_DATA_T* data, IRF_DYNAMIC_RANGE_T range, float& lower,
                                                float& upper, std::uint16_t& lowestRaw, std::uint16_t& highestRaw) {
    const int r = static_cast<int>(range);
    if (!data || r < 0 || r >= 4)
        return IRF_INVALID_ARGUMENT;
    IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
    if (!slot)
        return IRF_INVALID_ARGUMENT;
    // Built-in slots have an empty mask, so their two ranges are recognised by index.
    const bool present = data->cameraInfo.modelCode == IRF_MODEL_RV_BUILTIN ? r < 2 : (slot->mask & (1u << r)) != 0;
    if (!present) {
        // An absent range is reported as IRF_OK with all outputs zero, so callers must check the
        // values as well as the result.
        lower = upper = 0.0f;
        lowestRaw = highestRaw = 0;
        return IRF_OK;
    }
    const IRF_RANGE_TABLE_T& t = slot->ranges[r];
    lower = t.lowerTemp;
    upper = t.upperTemp;
    lowestRaw = t.lowestRaw;
    highestRaw = t.highestRaw;
    return IRF_OK;
}

// The caller's table must hold 65536 floats. The built-in model needs no slot. For others, a range
// without a table returns IRF_OK and leaves the caller's buffer as it was.
QVLINK_API IRF_RESULT_T GetTempMapTableRV(IRF_IR_CAM_DATA_T* data, float* table, int range) {
    if (!data)
        return IRF_INVALID_ARGUMENT;
    if (!table)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const std::uint8_t model = data->cameraInfo.modelCode;
    if (model < IRF_MODEL_RV_BUILTIN)
        return IRF_INVALID_MODEL;
    if (model == IRF_MODEL_RV_BUILTIN) {
        if (range != 0 && range != 1)
            return IRF_INVALID_ARGUMENT;
        std::memcpy(table, BuiltinTable(range), 65536 * sizeof(float));
        return IRF_OK;
    }
    IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
    if (range < 0 || range > 2 || !slot)
        return IRF_INVALID_ARGUMENT;
    if (slot->mask & (1u << range))
        std::memcpy(table, slot->ranges[range].table, 65536 * sizeof(float));
    return IRF_OK;
}

// Returns -1000 for a null record and 0 for an unsupported model or a missing slot, so 0 is not
// proof of a reading.
QVLINK_API float ConvertRawToTempRV(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_PARAM_T* param, int raw) {
    if (!data)
        return -1000.0f;
    const std::uint8_t model = data->cameraInfo.modelCode;
    if (model < IRF_MODEL_RV_BUILTIN)
        return 0.0f;
    float temp;
    if (model == IRF_MODEL_RV_BUILTIN) {
        temp = BuiltinRawToTemp(data->cameraInfo.dynamicRange, raw);
    } else {
        IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
        const int r = data->cameraInfo.dynamicRange;
        if (!slot || r >= 4)
            return 0.0f;
        temp = SlotRawToTemp(*slot, r, raw);
    }
    // Tables hold standard-condition values, so correction comes after the lookup;
    // ConvertTempToRawRV undoes it before searching.
    if (param && !IsStandardCorrection(*param))
        temp = CorrectTemperature(temp, *param);
    return temp;
}

QVLINK_API std::uint16_t ConvertTempToRawRV(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_PARAM_T* param, float temp) {
    // This is -1000 wrapped to 16 bits: 65536 - 1000.
    if (!data)
        return 64536;
    const std::uint8_t model = data->cameraInfo.modelCode;
    if (model < IRF_MODEL_RV_BUILTIN)
        return 0;
    if (param && !IsStandardCorrection(*param))
        temp = UncorrectTemperature(temp, *param);
    if (model == IRF_MODEL_RV_BUILTIN) {
        const float* table = BuiltinTable(data->cameraInfo.dynamicRange == 1 ? 1 : 0);
        // Finds the first count whose temperature is not below temp: in the normal range -29.99
        // gives 2001, as entry 2000 holds -30. Lower temperatures give 2000 and higher ones 14000.
        for (int i = 2000; i < 14000; ++i)
            if (!(table[i] < temp))
                return static_cast<std::uint16_t>(i);
        return 14000;
    }
    IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
    const int r = data->cameraInfo.dynamicRange;
    if (!slot || r >= 4 || !(slot->mask & (1u << r)))
        return 0;
    const IRF_RANGE_TABLE_T& t = slot->ranges[r];
    if (temp < t.lowerTemp)
        return t.lowestRaw;
    if (temp > t.upperTemp)
        return t.highestRaw;
    // Entries under lowestRaw hold lowerTemp - 0.1, so a temperature that passed the lower limit
    // check cannot match them.
    for (int i = 0; i < 65536; ++i)
        if (!(t.table[i] < temp))
            return static_cast<std::uint16_t>(i);
    return t.highestRaw;
}
