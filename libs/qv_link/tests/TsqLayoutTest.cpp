// The recordings' headers read through the byte reader write back to the very bytes they came from, for every
// layout among the recordings made for the seeds (both IR-stream header sizes, with and without a data header, and
// the container); the fuzzer's own finds are no recordings and are left out.
#include "TsqFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

namespace {

using namespace qvlink::tsq;

// A file that cannot be opened comes back empty and then fails the size check in the test instead
// of being skipped.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Bytes>
std::vector<std::uint8_t> Vec(const Bytes& b) {
    return {b.begin(), b.end()};
}

// There is no bounds check, so callers must compare the size first.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& file, std::size_t at, std::size_t n) {
    return {file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

TEST(TsqLayoutTest, HeadersOfEverySeedRecordingWriteBackToTheirOwnBytes) {
    // Counted by layout, because a loop that met no file of some layout would otherwise pass
    // without checking it.
    int files = 0, dataHeaders = 0, oldHeaders = 0, containers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QV_TSQ_CORPUS)) {
        if (entry.path().extension() != ".tsq")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto file = ReadAll(entry.path());
        ++files;
        // The length test comes first because the compare reads three bytes. Both kinds of
        // recording share the extension, so the magic tells them apart.
        if (file.size() >= layout::container_header::kSize && std::equal(file.begin(), file.begin() + 3, "TSQ")) {
            ++containers;
            const auto header = Slice(file, 0, layout::container_header::kSize);
            EXPECT_EQ(header, Vec(EncodeContainerHeader(DecodeContainerHeader(qvlink::ByteReader(header)))));
            // A container without frames is accepted, with just its header checked.
            if (file.size() >= layout::container_header::kSize + layout::container_frame::kSize) {
                const auto frame = Slice(file, layout::container_header::kSize, layout::container_frame::kSize);
                EXPECT_EQ(frame, Vec(EncodeContainerFrame(DecodeContainerFrame(qvlink::ByteReader(frame)))));
            }
            continue;
        }
        // A failure here ends the whole test, not just this file, as ASSERT returns from the
        // function.
        ASSERT_GE(file.size(), layout::file_header::kSize);
        const auto header = Slice(file, 0, layout::file_header::kSize);
        const IRF_IR_FILE_HEADER_T h = DecodeFileHeader(qvlink::ByteReader(header));
        if (h.modelCode <= layout::kLastModelWithoutDataHeader) {
            EXPECT_EQ(header, Vec(EncodeFileHeader(h)));
            continue;
        }
        // Where the first frame starts tells the file header's size.
        const auto markerAt = [&](std::size_t at) {
            return file.size() >= at + 4 && qvlink::ByteReader(std::span(file)).LE32At(at) == layout::frame::kMarker;
        };
        // The old size is taken just when the marker is missing at the new place and present at
        // the old one; with neither, the current size is assumed.
        const bool old = !markerAt(kFirstFrame) && markerAt(kFirstFrameOldHeader);
        const std::size_t headerSize = old ? layout::file_header::kOldSize : layout::file_header::kSize;
        // A file skipped here does not count in dataHeaders, so the minimum at the end notices if
        // too many drop out.
        if (file.size() < headerSize + layout::data_header::kSize)
            continue;
        const auto fileHeader = Slice(file, 0, headerSize);
        const auto encoded = Vec(EncodeFileHeader(DecodeFileHeader(qvlink::ByteReader(fileHeader))));
        // The encoder is not told which header size was read, so just the leading headerSize bytes
        // are compared.
        EXPECT_EQ(fileHeader, Slice(encoded, 0, headerSize));
        const auto data = Slice(file, headerSize, layout::data_header::kSize);
        EXPECT_EQ(data, Vec(EncodeDataHeader(DecodeDataHeader(qvlink::ByteReader(data)))));
        ++dataHeaders;
        oldHeaders += old ? 1 : 0;
    }
    // The seeds hold every layout this test is about.
    EXPECT_GE(files, 5);
    EXPECT_GE(dataHeaders, 2);
    EXPECT_GE(oldHeaders, 1);
    EXPECT_GE(containers, 1);
}

// A round trip cannot notice a field that both directions misplace in the same way, so here the
// encoded bytes are read at fixed offsets.
TEST(TsqLayoutTest, NamedFieldsLieWhereTheRecordsPutThem) {
    IRF_TSQ_FRAME_HEADER_T f{};
    f.tag = 88;
    // The bytes all differ, so a wrong byte order shows: little-endian, this is stored as 04 03 02
    // 01.
    f.frameNumber = 0x01020304;
    f.time = 0x1122334455667788;
    f.pixelCount = 0xA0B0C0D0;
    const auto bytes = EncodeContainerFrame(f);
    qvlink::ByteReader r(bytes);
    EXPECT_EQ(88, r.U8At(layout::container_frame::kTag.offset));
    EXPECT_EQ(0x01020304u, r.LE32At(4));
    EXPECT_EQ(0x1122334455667788u, r.LE64At(8));
    EXPECT_EQ(0xA0B0C0D0u, r.LE32At(16));

    IRF_IR_FILE_HEADER_T h{};
    h.modelCode = 0x21;
    h.width = 384;
    h.emissivity = 0.95f;
    h.offsetValue = -7;
    const auto fh = EncodeFileHeader(h);
    qvlink::ByteReader fr(fh);
    EXPECT_EQ(0x21, fr.U8At(0));
    EXPECT_EQ(384, fr.LE16At(1));
    EXPECT_EQ(0x3F733333u, fr.LE32At(5)); // 0.95f
    // -7 read as unsigned is 2^32 - 7.
    EXPECT_EQ(0xFFFFFFF9u, fr.LE32At(17));
}

} // namespace
