// Throughput of reading an Intel HEX text into a memory image, and of making the upload's
// S-records of an image: the two halves of `quelvar-cli convert` and of a converted upload's
// local check, without the file system around them. bench/compare-convert sets the whole
// program beside objcopy.
//
//   build/default/bench/bench_convert

#include "firmware/FirmwareImage.h"
#include "firmware/IntelHexReader.h"
#include "firmware/SRecordMaker.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20; // as the file is read
constexpr std::size_t kLargeImage = 72'000'000;      // about 200 MB of Intel HEX

// One Intel HEX record with its checksum and a CR LF line end, as GNU objcopy writes them.
void AppendHexRecord(std::string& text, unsigned type, std::uint16_t offset,
                     std::string_view data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    unsigned sum = 0;
    const auto put = [&](unsigned byte) {
        text.push_back(kDigits[(byte >> 4) & 0xF]);
        text.push_back(kDigits[byte & 0xF]);
        sum += byte;
    };
    text.push_back(':');
    put(static_cast<unsigned>(data.size()));
    put(offset >> 8u);
    put(offset & 0xFFu);
    put(type);
    for (const char byte : data)
        put(static_cast<unsigned char>(byte));
    put((0x100 - (sum & 0xFF)) & 0xFF);
    text += "\r\n";
}

std::string RandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t random = 0x12345678; // xorshift32: the same bytes on every run
    for (char& byte : bytes) {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        byte = static_cast<char>(random);
    }
    return bytes;
}

// `size` bytes at 0x08000000 in records of 16 data bytes, an extended linear address record
// every 64 KiB, the start address and the end-of-file record.
const std::string& HexText(std::size_t size) {
    static const std::string text = [size] {
        const std::string bytes = RandomBytes(size);
        std::string hex;
        hex.reserve(size / 16 * 45 + 64);
        for (std::size_t done = 0; done < size; done += 16) {
            const std::uint32_t address = 0x08000000 + static_cast<std::uint32_t>(done);
            if (done == 0 || (address & 0xFFFF) == 0) {
                const char upper[] = {static_cast<char>(address >> 24),
                                      static_cast<char>(address >> 16)};
                AppendHexRecord(hex, 4, 0, std::string_view(upper, 2));
            }
            AppendHexRecord(hex, 0, static_cast<std::uint16_t>(address),
                            std::string_view(bytes).substr(done, 16));
        }
        AppendHexRecord(hex, 5, 0, std::string_view("\x08\x00\x00\x00", 4));
        AppendHexRecord(hex, 1, 0, {});
        return hex;
    }();
    return text;
}

bool ReadHex(const std::string& text, quelvar::FirmwareImage& image) {
    quelvar::IntelHexReader reader(text.size());
    for (std::size_t at = 0; at < text.size(); at += kPiece)
        reader.Feed(std::string_view(text).substr(at, kPiece));
    quelvar::ConversionFault fault;
    return reader.Finish(image, fault);
}

void BM_ReadIntelHex(benchmark::State& state) {
    const std::string& text = HexText(kLargeImage);
    for (auto _ : state) {
        quelvar::FirmwareImage image;
        if (!ReadHex(text, image)) {
            state.SkipWithError("the generated text was refused");
            break;
        }
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadIntelHex)->Unit(benchmark::kMillisecond);

// Bytes of record text made per second.
void BM_MakeUploadRecords(benchmark::State& state) {
    quelvar::FirmwareImage image;
    if (!ReadHex(HexText(kLargeImage), image)) {
        state.SkipWithError("the generated text was refused");
        return;
    }
    std::size_t made = 0;
    for (auto _ : state) {
        std::size_t length = 0;
        quelvar::ForEachUploadRecord(
            image, "bench.hex", [&length](std::string_view record) { length += record.size(); });
        made += length;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(made));
}
BENCHMARK(BM_MakeUploadRecords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
