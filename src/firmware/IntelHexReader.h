#pragma once

#include "firmware/FirmwareImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar {

// Reads the text of an Intel HEX file piece by piece into a memory image, so that the text
// itself is never held whole. Record types 00 (data), 01 (end of file), 02 (extended segment
// address), 03 (start segment address), 04 (extended linear address) and 05 (start linear
// address); lines end with CR, LF or CR LF, and blank lines are passed over.
class IntelHexReader {
public:
    // `fileLength` bounds the data the file can hold (two digits a byte): room for it is set
    // aside at once, so that the image never moves while it grows.
    explicit IntelHexReader(std::size_t fileLength);

    // Reads the next piece of the text. False once the text is refused whatever follows:
    // reading can stop.
    bool Feed(std::string_view piece);

    // After the last piece: the image, its runs in address order, or why the text is refused.
    bool Finish(FirmwareImage& image, ConversionFault& fault);

private:
    // Reads the records that `text` holds whole; returns how much of it was read.
    std::size_t ReadRecords(std::string_view text, bool textEnds);
    // A record's bytes: byte count, address (two bytes), type, data, checksum.
    using RecordBytes = std::array<std::uint8_t, 4 + 0xFF + 1>;
    // Reads the record of `count` bytes; false when it is refused.
    bool ReadRecord(const RecordBytes& bytes, std::size_t count);
    bool AddData(std::uint32_t offset, const std::uint8_t* data, std::size_t size);
    bool Refuse(std::string what);

    FirmwareImage m_image;
    std::string m_pending; // the start of a record that the next piece goes on with
    std::size_t m_line = 1;
    bool m_afterCr = false;    // the last character read ended a line with CR
    std::uint64_t m_base = 0;  // from the last type 02 or 04 record
    std::size_t m_endLine = 0; // the line of the end-of-file record; 0 before it
    std::size_t m_entryLine = 0;
    std::size_t m_lastRecordLine = 1;
    bool m_refused = false;
    ConversionFault m_fault;
};

} // namespace quelvar
