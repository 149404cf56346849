// Throughput of the firmware file check: building the record list from a text already in
// memory, reading a large file, and the whole local check with its summary.
//
//   build/default/bench/bench_record_list
//   build/default/bench/bench_record_list --benchmark_filter=BuildRecordList

#include "firmware/FirmwareFile.h"
#include "firmware/LocalCheck.h"
#include "firmware/RecordList.h"
#include "firmware/RecordListSummary.h"
#include "firmware/UploadRecords.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using quelvar::UploadRecords;

// Appends one record with its checksum and a CR LF line end, as GNU objcopy writes them.
void AppendRecord(std::string& text, char type, const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto appendByte = [&text](unsigned value) {
        text.push_back(kDigits[(value >> 4) & 0xF]);
        text.push_back(kDigits[value & 0xF]);
    };
    text.push_back('S');
    text.push_back(type);
    const unsigned count = static_cast<unsigned>(bytes.size()) + 1;
    unsigned sum = count;
    appendByte(count);
    for (const std::uint8_t byte : bytes) {
        appendByte(byte);
        sum += byte;
    }
    appendByte(~sum & 0xFF);
    text += "\r\n";
}

// An S0 header, `records` S3 records of `dataBytes` pseudo-random bytes at ascending
// addresses, and an S7 end record.
std::string MakeFirmwareText(std::size_t dataBytes, std::size_t records) {
    std::string text;
    text.reserve((records + 2) * (2 * dataBytes + 16));
    AppendRecord(text, '0', {0x00, 0x00, 'b', 'e', 'n', 'c', 'h', '.', 'b', 'i', 'n'});

    std::uint32_t random = 0x12345678; // xorshift32: the same text on every run
    std::vector<std::uint8_t> bytes(4 + dataBytes);
    for (std::size_t i = 0; i < records; ++i) {
        const auto address = static_cast<std::uint32_t>(i * dataBytes);
        for (int b = 0; b < 4; ++b)
            bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(address >> (24 - 8 * b));
        for (std::size_t b = 4; b < bytes.size(); ++b) {
            random ^= random << 13;
            random ^= random >> 17;
            random ^= random << 5;
            bytes[b] = static_cast<std::uint8_t>(random);
        }
        AppendRecord(text, '3', bytes);
    }
    AppendRecord(text, '7', {0x00, 0x00, 0x00, 0x00});
    return text;
}

// The texts are made once per run of the program: the largest take seconds to make, and
// Google Benchmark calls a benchmark function several times.
const std::string& FirmwareText(std::size_t dataBytes, std::size_t records) {
    static std::map<std::pair<std::size_t, std::size_t>, std::string> texts;
    const auto [entry, isNew] = texts.try_emplace({dataBytes, records});
    if (isNew)
        entry->second = MakeFirmwareText(dataBytes, records);
    return entry->second;
}

// A firmware file in /tmp for the benchmarks that read one, removed at exit.
class TempFirmwareFile {
public:
    TempFirmwareFile(std::size_t dataBytes, std::size_t records) {
        char name[] = "/tmp/quelvar-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) {
            std::perror("mkstemp");
            std::exit(1);
        }
        m_path = name;
        const std::string& text = FirmwareText(dataBytes, records);
        m_size = text.size();
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n <= 0) {
                std::perror("write");
                std::exit(1);
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~TempFirmwareFile() { ::unlink(m_path.c_str()); }
    TempFirmwareFile(const TempFirmwareFile&) = delete;
    TempFirmwareFile& operator=(const TempFirmwareFile&) = delete;

    const std::string& Path() const { return m_path; }
    std::size_t Size() const { return m_size; }

private:
    std::string m_path;
    std::size_t m_size = 0;
};

// About 200 MB, the size of the largest images in the field.
constexpr std::size_t kLargeFileRecords = 2'500'000;

const TempFirmwareFile& LargeFile() {
    static const TempFirmwareFile file(32, kLargeFileRecords);
    return file;
}

// Arguments: data bytes per record, number of data records.
void BM_BuildRecordList(benchmark::State& state) {
    const std::string& text = FirmwareText(static_cast<std::size_t>(state.range(0)),
                                           static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        UploadRecords records;
        if (!quelvar::BuildRecordList(text, records)) {
            state.SkipWithError("the generated text was refused");
            break;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BuildRecordList)
    ->ArgNames({"data_bytes", "records"})
    ->Args({32, 65'536})
    ->Args({64, 65'536})
    ->Args({32, kLargeFileRecords})
    ->Args({64, kLargeFileRecords / 2})
    ->Unit(benchmark::kMillisecond);

// The summary that `quelvar-cli check` prints, over a list already built.
void BM_SummarizeRecordList(benchmark::State& state) {
    const std::string& text = FirmwareText(32, kLargeFileRecords);
    UploadRecords records;
    if (!quelvar::BuildRecordList(text, records)) {
        state.SkipWithError("the generated text was refused");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(quelvar::SummarizeRecordList(records));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SummarizeRecordList)->Unit(benchmark::kMillisecond);

void BM_ReadFirmwareFile(benchmark::State& state) {
    const TempFirmwareFile& file = LargeFile();
    for (auto _ : state) {
        std::string text;
        if (!quelvar::ReadFirmwareFile(file.Path(), text)) {
            state.SkipWithError("the file could not be read");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.Size()));
}
BENCHMARK(BM_ReadFirmwareFile)->Unit(benchmark::kMillisecond);

// What `quelvar-cli check FILE` does, without the process around it.
void BM_LocalCheckAndSummary(benchmark::State& state) {
    const TempFirmwareFile& file = LargeFile();
    for (auto _ : state) {
        std::string text;
        UploadRecords records;
        if (quelvar::RunLocalCheck(file.Path(), text, records) !=
            quelvar::LocalCheckOutcome::Valid) {
            state.SkipWithError("the file was refused");
            break;
        }
        benchmark::DoNotOptimize(quelvar::SummarizeRecordList(records));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.Size()));
}
BENCHMARK(BM_LocalCheckAndSummary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
