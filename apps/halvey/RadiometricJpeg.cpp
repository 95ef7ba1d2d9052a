/*
 * Finds the camera's parameter block in a JPEG held in memory, turns it into numbers and texts,
 * and checks that the picture itself can be shown. ScanIrSegments copies the block out of the
 * file, DecodeParamBlock reads its fixed fields, and the two formatters write values the caller
 * has already scaled. ReadFrameSize and PictureDecodes take the same bytes but share no state with
 * that path; asking for the size first lets a caller turn down an oversized frame before any
 * decoding.
 */
#include "RadiometricJpeg.h"

#include "qv_link/QvByteReader.h"

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace halvey {

namespace {

using qvlink::ByteReader;

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kKindOffset = 4;
constexpr std::uint8_t kKindParams = 0;

constexpr const char* kInvalidJpeg = "Invalid jpeg file";
constexpr const char* kPrematureEnd = "Premature end of file?";
constexpr const char* kHeaderShort = "Failed to read marker header!";

} // namespace

IrScan ScanIrSegments(std::span<const std::uint8_t> file) {
    IrScan scan;
    ByteReader reader(file);
    // Without the two opening bytes the message stays empty, which drops the file silently.
    if (reader.Remaining() < 2 || reader.U8() != kMarker || reader.U8() != kSoi) {
        scan.result = IrResult::Error;
        return scan;
    }
    // A fault overrides an earlier find: the block may be filled already, but Error replaces
    // Found.
    auto fail = [&scan](const char* message) {
        scan.result = IrResult::Error;
        scan.message = message;
        return scan;
    };
    // Past the end a byte reads as 0xFF and a length as 0xFFFF, so a file cut inside a length fails on
    // the length.
    auto next = [&reader]() -> std::uint8_t { return reader.Remaining() ? reader.U8() : kMarker; };
    auto length = [&reader]() -> std::uint16_t {
        if (reader.Remaining() < 2) {
            reader.Skip(reader.Remaining());
            return 0xFFFF;
        }
        return reader.BE16();
    };

    // At the end of the data next() gives 0xFF twice, which is neither APP0 nor APP1, so the walk
    // ends with what it has found.
    for (;;) {
        const std::uint8_t m1 = next();
        const std::uint8_t m2 = next();
        if (m1 != kMarker)
            return scan;
        if (m2 == kApp0) {
            const std::uint16_t n = length();
            if (n < 2)
                return fail(kInvalidJpeg);
            if (reader.Remaining() < n - 2u)
                return fail(kPrematureEnd);
            reader.Skip(n - 2u);
        } else if (m2 == kApp1) {
            const std::uint16_t l = length();
            if (l < 2)
                return fail(kInvalidJpeg);
            // Only looked at, not consumed: the tag is part of the 32-byte header taken below.
            const auto tag = reader.Peek(2);
            if (tag.empty())
                return fail(kHeaderShort);
            if (tag[0] != 'W' || tag[1] != 'Z') {
                // Exif, XMP and the like: not ours, passed over by their length.
                if (reader.Remaining() < l - 2u)
                    return fail(kPrematureEnd);
                reader.Skip(l - 2u);
                continue;
            }
            // The length counts its own two bytes, so 34 is the least here and a parameter segment
            // needs 2 + 32 + 256 = 290.
            if (l < 2 + kHeaderSize)
                return fail(kInvalidJpeg);
            if (reader.Remaining() < kHeaderSize)
                return fail(kHeaderShort);
            const auto header = reader.Take(kHeaderSize);
            const std::size_t payloadSize = l - 2u - kHeaderSize;
            if (reader.Remaining() < payloadSize)
                return fail(kPrematureEnd);
            const auto payload = reader.Take(payloadSize);
            if (header[kKindOffset] == kKindParams) {
                if (payload.size() < kParamBlockSize)
                    return fail(kInvalidJpeg);
                std::copy_n(payload.begin(), kParamBlockSize, scan.block.begin());
                scan.result = IrResult::Found;
            }
        } else {
            return scan;
        }
    }
}

bool ReadFrameSize(std::span<const std::uint8_t> file, int& width, int& height) {
    ByteReader reader(file);
    if (reader.Remaining() < 2 || reader.U8() != kMarker || reader.U8() != kSoi)
        return false;
    while (reader.Remaining() >= 4) {
        if (reader.U8() != kMarker)
            return false;
        const std::uint8_t marker = reader.U8();
        if (marker == kMarker || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // fill bytes and markers without a body
        if (marker == 0xDA || marker == 0xD9)
            return false; // scan data or the end: no frame header came before
        const std::uint16_t length = reader.BE16();
        if (length < 2 || reader.Remaining() < length - 2u)
            return false;
        // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Two length bytes, one of precision, two of height and two of width make 7; the
            // height comes first.
            if (length < 7)
                return false;
            reader.Skip(1); // sample precision
            height = reader.BE16();
            width = reader.BE16();
            return true;
        }
        reader.Skip(length - 2u);
    }
    return false;
}

namespace {

// A decoder fault ends the decoding at once; a warning (corrupt or missing data) is counted by the
// decoder and read afterwards.
struct DecodeErrors {
    // Must stay the first member: LeaveDecoding casts the address of this manager back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf leave;
};

[[noreturn]] void LeaveDecoding(j_common_ptr info) {
    std::longjmp(reinterpret_cast<DecodeErrors*>(info->err)->leave, 1);
}

// Nothing is printed; warnings are counted, as the decoder's own handler would.
void CountWarnings(j_common_ptr info, int level) {
    if (level < 0)
        ++info->err->num_warnings;
}

// Only trivially destroyed objects live here: the decoder leaves it by longjmp.
bool DecodeWhole(jpeg_decompress_struct& info, DecodeErrors& errors, std::span<const std::uint8_t> file) {
    // A decoder fault in the calls below comes back here with a nonzero value and counts as a
    // picture that does not decode.
    if (setjmp(errors.leave) != 0)
        return false;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    jpeg_start_decompress(&info);
    // Allocated after the start, when the output size is known, and from the decoder's image pool,
    // so a jump out of here leaks nothing.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            return false;
    jpeg_finish_decompress(&info);
    // A file cut short still yields all its rows, filled in by the decoder; only the warning count
    // gives it away.
    return errors.manager.num_warnings == 0;
}

} // namespace

bool PictureDecodes(std::span<const std::uint8_t> file) {
    if (file.size() < 4)
        return false;
    jpeg_decompress_struct info{};
    DecodeErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = LeaveDecoding;
    errors.manager.emit_message = CountWarnings;
    jpeg_create_decompress(&info);
    // The jump lands inside DecodeWhole, so the destroy below runs after a fault too.
    const bool whole = DecodeWhole(info, errors, file);
    jpeg_destroy_decompress(&info);
    return whole;
}

IrParams DecodeParamBlock(const ParamBlock& block) {
    ByteReader reader(block);
    IrParams params;
    // Little-endian fields follow without gaps: level at 5, span at 7, atmTemp at 9, atmTrans at
    // 13, emissivity at 15. Level bytes 85 FF read as 0xFF85, which the cast turns into -123, or
    // -12.3 degrees.
    reader.Seek(5);
    params.level = static_cast<std::int16_t>(reader.LE16());
    params.span = static_cast<std::int16_t>(reader.LE16());
    params.atmTemp = static_cast<std::int32_t>(reader.LE32());
    params.atmTrans = reader.LE16();
    params.emissivity = reader.LE16();
    return params;
}

std::string FormatFixed2(float value) {
    char buf[64];
    // The largest float takes 39 digits before the dot, so 64 characters hold any value with its
    // sign and decimals.
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 2);
    return ec == std::errc{} ? std::string(buf, end) : std::string();
}

std::string FormatCelsius(float value) {
    // The literal is split because C is a hex digit and would be taken into the \xB0 escape.
    return FormatFixed2(value) + "\xC2\xB0"
                                 "C";
}

} // namespace halvey
