#include "firmware/SRecordImageReader.h"

#include "firmware/FileFault.h"
#include "firmware/HexText.h"
#include "firmware/LineFaultText.h"
#include "firmware/RecordOrder.h"
#include "firmware/SRecordCheck.h"
#include "firmware/ShownText.h"

#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace quelvar {

namespace {

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

// What a record type is to the order of the records ('0' header, '3' data, '5' count,
// '7' end, as the module's types), and how many bytes its address field takes.
struct TypeRole {
    char kind = '0';
    std::size_t addressBytes = 2;
};

TypeRole RoleOf(char type) {
    switch (type) {
    case '1':
        return {'3', 2};
    case '2':
        return {'3', 3};
    case '3':
        return {'3', 4};
    case '5':
        return {'5', 2};
    case '6':
        return {'5', 3};
    case '7':
        return {'7', 4};
    case '8':
        return {'7', 3};
    case '9':
        return {'7', 2};
    default:
        return {'0', 2};
    }
}

// The value of `bytes` bytes of a checked record from its byte `index` on; 0 is its byte
// count.
std::uint32_t BytesAt(std::string_view record, std::size_t index, std::size_t bytes = 1) {
    return HexToInt(record.substr(2 + 2 * index, 2 * bytes));
}

// Why the byte count of a data or end record cannot be: too small for its address and
// checksum, or, for an end record, more than them.
std::string ByteCountText(std::string_view record, TypeRole role) {
    const bool end = role.kind == '7';
    return "byte count " + std::string(record.substr(2, 2)) +
           (end ? " does not fit an S" : " is too small for an S") + record[1] +
           (end ? " end record" : " data record") + ": its " + std::to_string(role.addressBytes) +
           "-byte address and its checksum need byte count " +
           TwoHexDigits(static_cast<unsigned>(role.addressBytes + 1));
}

class SRecordImageReader {
public:
    explicit SRecordImageReader(std::string_view text) : m_text(text) {
        m_image.format = FirmwareFormat::SRecord;
        m_image.places = PlaceKind::Line;
        try {
            m_image.bytes.reserve(text.size() / 2); // two digits a byte, at the most
        } catch (const std::bad_alloc&) {
            // The image grows as it is read instead.
        } catch (const std::length_error&) {
            // The image grows as it is read instead.
        }
    }

    bool Read(FirmwareImage& image, ConversionFault& fault) {
        if (ReadRecords() && CheckEnd()) {
            image = std::move(m_image);
            return true;
        }
        fault = {m_fault.line == 0 ? std::string() : "line " + std::to_string(m_fault.line),
                 std::move(m_fault.what)};
        return false;
    }

private:
    bool ReadRecords() {
        if (m_text.empty())
            return Refuse(EmptyTextFault());
        // A record text runs from its "S" to the next one, as the record list cuts them.
        for (std::size_t pos = 0; pos < m_text.size();) {
            std::string_view record;
            std::size_t textLength = 0;
            if (!CheckFirstRecord(m_text.substr(pos), record, textLength, kAnyWidthRecordTypes))
                return Refuse(RecordTextFault(m_text, pos, kAnyWidthRecordTypes));
            const TypeRole role = RoleOf(record[1]);
            if (!m_order.Take(role.kind))
                return Refuse(OrderFaultAt(m_text, pos, m_order.BrokenRule(role.kind),
                                           FaultTypes(record[1])));
            if (!ReadRecord(record, role))
                return false;
            m_line += CountLineEnds(m_text.substr(pos + record.size(), textLength - record.size()));
            pos += textLength;
        }
        return true;
    }

    // The data or the entry of a record that passed the check and the order.
    bool ReadRecord(std::string_view record, TypeRole role) {
        if (role.kind != '3' && role.kind != '7')
            return true;
        const std::size_t count = BytesAt(record, 0);
        const std::size_t frame = role.addressBytes + 1; // the address and the checksum
        if (count < frame || (role.kind == '7' && count != frame))
            return RefuseHere(ByteCountText(record, role));
        const std::uint32_t address = BytesAt(record, 1, role.addressBytes);
        if (role.kind == '7') {
            m_image.entry = address;
            m_image.entryGiven = true;
            m_endType = record[1];
            m_endLine = m_line;
            return true;
        }
        const std::size_t size = count - frame;
        if (size == 0)
            return true;
        if (address + std::uint64_t{size} > kAddressSpace)
            return RefuseHere(PastAddressSpaceText(address, size));
        std::array<char, 0xFF> data{};
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(BytesAt(record, 1 + role.addressBytes + i));
        m_image.AppendLineData(address, std::string_view(data.data(), size), m_line);
        return true;
    }

    bool CheckEnd() {
        if (!m_order.headerSeen)
            return Refuse(OrderFaultAtEnd(m_text, OrderFault::NoHeader, FaultTypes(0)));
        if (!m_order.endSeen)
            return Refuse(OrderFaultAtEnd(m_text, OrderFault::NoEnd, FaultTypes(0)));
        if (m_image.runs.empty()) {
            m_line = m_endLine;
            return RefuseHere("the file holds no data: its data records hold no bytes");
        }
        if (const std::optional<RunOverlap> overlap = SortRuns(m_image)) {
            m_line = overlap->laterPlace;
            return RefuseHere(LineOverlapText(*overlap));
        }
        return true;
    }

    // The types that an order fault of a record of `type` names.
    OrderFaultTypes FaultTypes(char type) const {
        return {type, m_endType, "S1, S2 or S3", "S7, S8 or S9"};
    }

    bool Refuse(FileFault fault) {
        m_fault = std::move(fault);
        return false;
    }

    bool RefuseHere(std::string what) { return Refuse({m_line, std::move(what)}); }

    std::string_view m_text;
    FirmwareImage m_image;
    RecordOrder m_order;
    std::size_t m_line = 1; // the line of the record being read
    std::size_t m_endLine = 0;
    char m_endType = '7';
    FileFault m_fault;
};

} // namespace

bool ReadSRecordImage(std::string_view text, FirmwareImage& image, ConversionFault& fault) {
    return SRecordImageReader(text).Read(image, fault);
}

} // namespace quelvar
