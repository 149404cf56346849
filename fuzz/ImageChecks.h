// What every memory image that a reader accepts must be, for the fuzz targets of the
// readers: its runs in ascending address order, inside 32 bits, not overlapping, each
// within the image's bytes; and the records made of it must be an S-record file that the
// record check accepts and that writes the image's bytes and names its entry.
//
// A violated rule aborts with a message; libFuzzer keeps the input as a reproducer.

#pragma once

#include "firmware/FirmwareImage.h"
#include "firmware/RecordList.h"
#include "firmware/SRecordMaker.h"
#include "firmware/UploadRecords.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzcheck {

[[noreturn]] inline void Fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: violated: %s\n", file, line, condition);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : fuzzcheck::Fail(__FILE__, __LINE__, #condition))

inline unsigned ByteAt(std::string_view record, std::size_t index) {
    const auto digit = [](char c) {
        return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
    };
    return digit(record[2 + 2 * index]) * 16 + digit(record[3 + 2 * index]);
}

inline void CheckRuns(const quelvar::FirmwareImage& image) {
    REQUIRE(!image.runs.empty());
    std::uint64_t previousEnd = 0;
    for (const quelvar::ImageRun& run : image.runs) {
        REQUIRE(run.size != 0);
        REQUIRE(run.address >= previousEnd);
        REQUIRE(run.End() <= std::uint64_t{1} << 32);
        REQUIRE(run.offset <= image.bytes.size() && run.size <= image.bytes.size() - run.offset);
        REQUIRE(run.firstPlace <= run.lastPlace);
        previousEnd = run.End();
    }
}

// The records of an upload of `image`, one a line, through the S-record file's check: they
// must be accepted and give back the image's bytes, run by run, and its entry.
inline void CheckRecords(const quelvar::FirmwareImage& image) {
    std::string text;
    ForEachUploadRecord(image, "fuzz",
                        [&text](std::string_view record) { text.append(record).append("\r\n"); });
    quelvar::UploadRecords records;
    REQUIRE(quelvar::BuildRecordList(text, records));

    std::string made;
    quelvar::UploadRecords list;
    quelvar::BuildImageRecordList(image, "fuzz", made, list);
    REQUIRE(list.GetSize() == records.GetSize());
    for (std::size_t i = 0; i < list.GetSize(); ++i)
        REQUIRE(list[i] == records[i]);

    // The data records walk through the runs' bytes in order.
    std::size_t run = 0;
    std::size_t done = 0; // bytes of image.runs[run] written so far
    for (const std::string_view record : records) {
        if (record[1] == '7') {
            const std::uint32_t entry = ByteAt(record, 1) << 24 | ByteAt(record, 2) << 16 |
                                        ByteAt(record, 3) << 8 | ByteAt(record, 4);
            REQUIRE(entry == image.entry);
        }
        if (record[1] != '3')
            continue;
        const std::uint32_t address = ByteAt(record, 1) << 24 | ByteAt(record, 2) << 16 |
                                      ByteAt(record, 3) << 8 | ByteAt(record, 4);
        const std::size_t size = ByteAt(record, 0) - 5;
        REQUIRE(size >= 1 && size <= quelvar::kMadeRecordDataBytes);
        REQUIRE(run < image.runs.size());
        const quelvar::ImageRun& into = image.runs[run];
        REQUIRE(address == into.address + done);
        REQUIRE(size <= into.size - done);
        const std::string_view bytes = image.RunBytes(into).substr(done, size);
        for (std::size_t i = 0; i < size; ++i)
            REQUIRE(ByteAt(record, 5 + i) == static_cast<unsigned char>(bytes[i]));
        done += size;
        if (done == into.size) {
            ++run;
            done = 0;
        }
    }
    REQUIRE(run == image.runs.size());
}

} // namespace fuzzcheck
