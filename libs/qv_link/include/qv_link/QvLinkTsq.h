// Exported raw-recording functions (IR-stream files and the older "TSQ" container) and temperature queries.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <cstdint>
#include <cstdio>

#pragma pack(push, 1)

// First header of an IR-stream recording (offset 0).
typedef struct {
    // Packing matters from here on: the fields follow one another without padding, so width sits
    // at the odd offset 1. With normal alignment this header would take 24 bytes instead of 21 and
    // no longer match the file. Copy a field to a local before passing a pointer to it, since its
    // address may be misaligned.
    std::uint8_t modelCode;   // 0
    std::uint16_t width;      // 1
    std::uint16_t height;     // 3
    float emissivity;         // 5
    float ambientTemp;        // 9: degC
    float transmission;       // 13
    // Older files end their header before this field, at 17 bytes, so a reader cannot assume that
    // these four bytes belong to the header.
    std::int32_t offsetValue; // 17
} IRF_IR_FILE_HEADER_T;

// Second header (offset 21), present when the model code is above 16.
typedef struct {
    std::uint8_t dynamicRange;    // 0
    // The date is held as six separate 32-bit integers here, whereas the time row of a frame holds
    // one 64-bit count of seconds since 1970.
    std::int32_t year;            // 1
    std::int32_t month;           // 5
    std::int32_t day;             // 9
    std::int32_t hour;            // 13
    std::int32_t minute;          // 17
    std::int32_t second;          // 21
    // Written as zeros. These four bytes keep the camera block at offset 29, so they must stay
    // even though they carry nothing.
    std::uint8_t reserved1[4];    // 25
    // The 512-byte block ends at 29 + 512 = 541. Models up to code 16 send the block in another
    // layout, but they have no second header, so the common layout's offsets 4 and 5 apply here
    // and give bytes 33 and 34.
    IRF_CAMERA_INFO_T cameraInfo; // 29: byte 33 is the model code, byte 34 the resolution code
    std::uint8_t reserved2[460];  // 541
} IRF_IR_DATA_HEADER_T;

// Header of the older "TSQ" container, 1028 bytes.
typedef struct {
    // Three characters with no terminating zero: compare them by length, not as a C string.
    char magic[3];              // 0: 'T', 'S', 'Q'
    std::uint16_t version;      // 3: 1024
    std::uint8_t caller5;       // 5
    std::uint8_t tag;           // 6: 20
    std::uint16_t width;        // 7
    std::uint16_t height;       // 9
    std::uint8_t caller11[17];  // 11..27
    std::int32_t year;          // 28
    std::int32_t month;         // 32
    std::int32_t day;           // 36
    std::int32_t hour;          // 40
    std::int32_t minute;        // 44
    std::int32_t second;        // 48
    std::uint32_t frameCount;   // 52
    std::int32_t fps;           // 56
    // Fills the header up to 60 + 968 = 1028 bytes, where the first frame header begins. A new
    // field has to be taken out of this array, not added after it.
    std::uint8_t caller60[968]; // 60..1027
} IRF_TSQ_HEADER_T;

// Header stored before each frame of the container, 260 bytes.
typedef struct {
    std::uint8_t tag;           // 0: 88
    std::uint8_t caller1;       // 1
    std::uint8_t zero;          // 2: 0
    std::uint8_t caller3;       // 3
    std::uint32_t frameNumber;  // 4: from 1
    std::int64_t time;          // 8: seconds since 1970
    // Counts pixels, not bytes: a 320 x 240 frame has 76800 pixels, which take 153600 bytes at 16
    // bits each.
    std::uint32_t pixelCount;   // 16
    std::uint8_t caller20[240]; // 20..259
} IRF_TSQ_FRAME_HEADER_T;

#pragma pack(pop)

// One frame of the container as the caller holds it: the stored header and the caller's pixel buffer.
typedef struct {
    // Only this part has a file layout. The struct lies outside the packed region and holds a
    // pointer, so it must not be written to a file as a whole.
    IRF_TSQ_FRAME_HEADER_T header;
    std::uint16_t* pixels;  // caller's buffer
    // Counted in 16-bit pixels, so a buffer of 153600 bytes has a capacity of 76800.
    std::uint32_t capacity; // pixels the buffer holds
} IRF_TSQ_FRAME_T;

// These sizes are the file format. A changed field type or a lost pack directive stops the build
// here instead of shifting every later offset in a recording.
static_assert(sizeof(IRF_IR_FILE_HEADER_T) == 21);
// Together the two headers take 21 + 1001 = 1022 bytes, so the first frame starts there when the
// model code is above 16, and at byte 21 otherwise.
static_assert(sizeof(IRF_IR_DATA_HEADER_T) == 1001);
static_assert(sizeof(IRF_TSQ_HEADER_T) == 1028);
// Without packing, the 64-bit time would round this size up to 264 on platforms that align it to 8
// bytes.
static_assert(sizeof(IRF_TSQ_FRAME_HEADER_T) == 260);
// Trivially copyable types may be moved to and from file bytes with plain memory copies; a member
// with its own copy constructor or destructor would break that.
static_assert(std::is_trivially_copyable_v<IRF_IR_FILE_HEADER_T>);
static_assert(std::is_trivially_copyable_v<IRF_IR_DATA_HEADER_T>);
static_assert(std::is_trivially_copyable_v<IRF_TSQ_HEADER_T>);
static_assert(std::is_trivially_copyable_v<IRF_TSQ_FRAME_HEADER_T>);

// Must equal qvlink::wire::tsq::frame::kMarker, which gives the same number for the first word of
// each frame in an IR-stream recording.
constexpr std::uint32_t IRF_FRAME_MARKER = 1234567890u;
// 600 x 1024 x 1024 bytes, which still fits a long where that type has 32 bits, as on Windows.
constexpr long IRF_TSQ_SIZE_LIMIT = 629145600L; // 600 MiB
constexpr int IRF_TSQ_MAX_FRAMES = 9601;

// Recordings, main road
QVLINK_API IRF_RESULT_T QVSDK_CreateTSQ(void** file, char* path, IRF_IR_FILE_HEADER_T* header,
                                        IRF_IR_DATA_HEADER_T* dataHeader);
// The counter is a 32-bit unsigned value here but a 16-bit signed one in the SetIRImageToStream
// functions, so one variable cannot serve both.
QVLINK_API IRF_RESULT_T QVSDK_Write(void* file, std::uint16_t* pixels, std::uint32_t pixelCount,
                                    std::uint32_t frameValue, std::uint32_t* counter, std::uint8_t modelCode);
QVLINK_API IRF_RESULT_T QVSDK_OpenTSQ(void** file, char* path, IRF_IR_FILE_HEADER_T* header, IRF_IR_CAM_DATA_T* data,
                                      long* fileSize, long* firstFrame);
// Position is a signed long here, an unsigned long in the read functions and an int in
// GetIRHeader; convert through a variable of the right type rather than casting the pointer.
QVLINK_API IRF_RESULT_T QVSDK_GetIRHeaders(void* file, IRF_IR_FILE_HEADER_T* header, IRF_IR_DATA_HEADER_T* dataHeader,
                                           long* position);
// The model code matters to the frame layout: from model 20 a time row precedes the pixels. At 640
// x 480 it brings the 8-byte head up to one image row of 1280 bytes, so a frame takes 1280 +
// 614400 = 615680 bytes.
QVLINK_API IRF_RESULT_T QVSDK_ReadForward(void* file, std::uint16_t* buffer, long pixelCount, unsigned long fileSize,
                                          unsigned long* position, int* frameValue, long long* time, bool wrap,
                                          std::uint8_t modelCode, IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T QVSDK_ReadBackword(void* file, std::uint16_t* buffer, long pixelCount, unsigned long* position,
                                           int* frameValue, long long* time, std::uint8_t modelCode,
                                           IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T QVSDK_CloseTSQ(void** file, IRF_IR_CAM_DATA_T* data);

// Recordings, plain functions
QVLINK_API IRF_RESULT_T SaveIRHeader(FILE** file, char* path, IRF_IR_FILE_HEADER_T* header,
                                     IRF_IR_DATA_HEADER_T* dataHeader);
QVLINK_API IRF_RESULT_T SaveIRImage(FILE** file, char* path, IRF_IR_FILE_HEADER_T* header);
QVLINK_API IRF_RESULT_T SetIRImageToStream_v2(FILE* file, const std::uint16_t* pixels, int pixelCount, int frameValue,
                                              std::int16_t* counter, std::uint8_t modelCode);
QVLINK_API IRF_RESULT_T SetIRImageToStream(FILE* file, const std::uint16_t* pixels, int pixelCount, int frameValue,
                                           std::int16_t* counter);
QVLINK_API IRF_RESULT_T LoadIRImage(FILE** file, char* path, long* size);
QVLINK_API IRF_RESULT_T GetIRHeader(FILE* file, IRF_IR_FILE_HEADER_T* header, int* position);
QVLINK_API IRF_RESULT_T GetIRHeaders(FILE* file, IRF_IR_FILE_HEADER_T* header, IRF_IR_DATA_HEADER_T* dataHeader,
                                     long* position);
QVLINK_API IRF_RESULT_T GetIRImageFromStream_v2(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                unsigned long fileSize, unsigned long* position, int* frameValue,
                                                long long* time, bool wrap, std::uint8_t modelCode);
QVLINK_API IRF_RESULT_T GetRevIRImageFromStream_v2(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                   unsigned long* position, int* frameValue, long long* time,
                                                   std::uint8_t modelCode);
QVLINK_API IRF_RESULT_T GetIRImageFromStream(FILE* file, std::uint16_t* buffer, long pixelCount, unsigned long fileSize,
                                             unsigned long* position, int* frameValue, bool wrap);
// Takes a flag for the second header instead of the model code that the _v2 functions take.
QVLINK_API IRF_RESULT_T GetIRImageFromStream_n(FILE* file, std::uint16_t* buffer, long pixelCount,
                                               unsigned long fileSize, unsigned long* position, int* frameValue,
                                               bool wrap, bool dataHeader);
QVLINK_API IRF_RESULT_T GetRevIRImageFromStream(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                unsigned long* position, int* frameValue);
QVLINK_API IRF_RESULT_T GetRevIRImageFromStream_n(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                  unsigned long* position, int* frameValue, bool dataHeader);

// Older container
QVLINK_API IRF_RESULT_T TSQFileOpen(FILE** file, char* path, int mode, IRF_TSQ_HEADER_T* header);
QVLINK_API IRF_RESULT_T AppendNewFrame(FILE* file, IRF_TSQ_FRAME_T* frame, std::int16_t flag);
QVLINK_API IRF_RESULT_T QueryFrame(FILE* file, IRF_TSQ_HEADER_T* header, IRF_TSQ_FRAME_T* frame, void* unused, int mode,
                                   bool wrap);
QVLINK_API IRF_RESULT_T CloseIRStream(FILE* file);

// Temperature queries. size: width in the low 16 bits, height in the high 16 bits.
// point: x in the low 32 bits, y in the high 32 bits. region: x0, y0, x1, y1 (ends exclusive).
// stats: minimum, maximum, mean, standard deviation in degC.
QVLINK_API float GetPointTemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                              std::uint64_t point);
// A 640 x 480 size is passed as 480 * 65536 + 640 = 31457920, and the point x 100, y 50 as 50
// shifted left by 32 bits, plus 100. Widen y to 64 bits before shifting it.
QVLINK_API float GetNeighborPointTemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                                      std::uint64_t point);
QVLINK_API float GetPointTempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param, std::uint64_t point);
QVLINK_API float GetNeighborPointTempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param,
                                        std::uint64_t point);
// Since the ends are exclusive, the region 0, 0, 640, 480 covers a whole 640 x 480 frame and its
// last pixel is 639, 479. The stats array needs room for four floats.
QVLINK_API IRF_RESULT_T GetROITemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                                   std::int32_t* region, float* stats, std::int32_t* minPos, std::int32_t* maxPos);
QVLINK_API IRF_RESULT_T GetROITempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param,
                                     std::int32_t* region, float* stats, std::int32_t* minPos, std::int32_t* maxPos);
QVLINK_API IRF_RESULT_T GetRawToTemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                                     float* out);
QVLINK_API IRF_RESULT_T GetRawToTempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param, float* out);
QVLINK_API float GetIRdataToTemp(std::uint32_t raw, float* table, IRF_CORRECTION_PARAM_T* param);
// Takes the raw value last, while GetIRdataToTemp takes it first.
QVLINK_API float GetCorrectedTemp(float* table, IRF_CORRECTION_PARAM_T* param, std::uint32_t raw);
QVLINK_API IRF_RESULT_T GetTempRangeValue(std::uint32_t range, std::int16_t* lower, std::int16_t* upper);
QVLINK_API IRF_RESULT_T GetCameraTempRangeValue(int cameraType, int range, std::int16_t* lower, std::int16_t* upper);
QVLINK_API IRF_RESULT_T GetTempRangeValueRV(IRF_IR_CAM_DATA_T* data, int range, std::int16_t* lower,
                                            std::int16_t* upper);
QVLINK_API IRF_RESULT_T GetIRHistogram(int* bins, const std::uint16_t* raw, int count);
QVLINK_API IRF_RESULT_T GetFaceTemp(const float* image, std::int32_t* bounds, std::int32_t* region, float* faceTemp,
                                    float* measuredTemp, int width);
QVLINK_API std::uint16_t GetThermistorEnvVal(const std::uint16_t* frame, int width, int height);

// Units
QVLINK_API float ConvertFahToCels(float f);
// Meant for temperatures, not differences: 10 degC is 50 degF, but a span of 10 degC is 18 degF,
// because the offset of 32 drops out.
QVLINK_API float ConvertCelsToFah(float c);
QVLINK_API float ConvertKelvToCels(float k);
QVLINK_API float ConvertCelToKel(float c);
QVLINK_API float ConvertKelvToFah(float k);
QVLINK_API float ConvertFahToKel(float f);
