// The 32 process-wide camera-data slots, the built-in linear ranges and the raw/temperature lookups.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <cstdint>

namespace qvlink {

constexpr int kSlotCount = 32;
constexpr std::size_t kSlotPixels = 1024 * 1024; // 2 MiB of u16 per frame buffer

// Slot keys: a connection's key never collides with a record address or the free marker 0.
std::uint64_t SocketKey(IRF_SOCKET sock);
std::uint64_t RecordKey(const IRF_IR_CAM_DATA_T* data);

// Takes a free slot for the key and builds its ranges from the information block: index, or -1.
int TakeSlot(std::uint64_t key, const IRF_CAMERA_INFO_T& info);
// The key's slot for a new information block: the slot as it is when the block gives the same ranges (a
// camera sends its block again on every refresh while the record's readers convert through the tables),
// otherwise the key's slot released and a slot taken anew.
int RetakeSlot(std::uint64_t key, const IRF_CAMERA_INFO_T& info);
// Releases the slot of the key: 1 when found, else 0.
int ReleaseSlot(std::uint64_t key);
IRF_CAM_DATA_SLOT_T* SlotAt(int index);
// The slot the record holds: null when it holds none, or when its slot was released (the connection or
// recording closed) and is no longer the record's to read.
IRF_CAM_DATA_SLOT_T* RecordSlot(const IRF_IR_CAM_DATA_T* data);

// Attaches the slot to the record (index, mask, slot and smoothed pointers) or clears the record's slot fields.
void AttachSlot(IRF_IR_CAM_DATA_T* data, int index);

const float* BuiltinTable(int which); // 0 NORMAL, 1 HIGH

// Temperature of a raw count in range r of a slot (0.0 when the range is absent).
float SlotRawToTemp(const IRF_CAM_DATA_SLOT_T& slot, int range, int raw);
// Temperature of a raw count for model 0x20 (information byte 7 selects HIGH when 1).
float BuiltinRawToTemp(std::uint8_t rangeCode, int raw);

bool IsStandardCorrection(const IRF_CORRECTION_PARAM_T& param);
// Measured to object temperature and back.
float CorrectTemperature(float measured, const IRF_CORRECTION_PARAM_T& param);
float UncorrectTemperature(float object, const IRF_CORRECTION_PARAM_T& param);

// Width and height of the image for an RV resolution code; false for an unknown code.
bool RvImageSize(std::uint8_t resolutionCode, int& width, int& height);

} // namespace qvlink
