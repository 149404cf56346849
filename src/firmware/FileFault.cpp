#include "firmware/FileFault.h"

#include "firmware/RecordTextFault.h"

#include <algorithm>

namespace quelvar {

namespace {

// Line and column, both from 1, of `pos` in `text`. A line ends at an LF, at a CR LF, or
// at a CR alone. The searches are memchr and std::count, so that placing a fault near the
// end of a large file does not take long.
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPlace PlaceOf(std::string_view text, std::size_t pos) {
    const std::string_view before = text.substr(0, pos);
    TextPlace place;
    place.line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    for (std::size_t cr = before.find('\r'); cr != std::string_view::npos;
         cr = before.find('\r', cr + 1)) {
        if (cr + 1 == text.size() || text[cr + 1] != '\n')
            ++place.line;
    }
    const std::size_t lastLineEnd = before.find_last_of("\r\n");
    place.column = lastLineEnd == std::string_view::npos ? pos + 1 : pos - lastLineEnd;
    return place;
}

std::string DescribeOrderFault(OrderFault fault) {
    switch (fault) {
    case OrderFault::SecondHeader:
        return "a second S0 header record; a file holds only one";
    case OrderFault::DataBeforeHeader:
        return "an S3 data record before the S0 header record, which must come first";
    case OrderFault::DataAfterEnd:
        return "an S3 data record after the S7 end record";
    case OrderFault::EndBeforeHeader:
        return "an S7 end record before the S0 header record, which must come first";
    case OrderFault::SecondEnd:
        return "a second S7 end record; a file holds only one";
    case OrderFault::EndBeforeData:
        return "an S7 end record before any S3 data record";
    case OrderFault::NoHeader:
        return "the file has no S0 header record";
    case OrderFault::NoEnd:
        return "the file ends without an S7 end record";
    }
    return {};
}

} // namespace

FileFault EmptyTextFault() {
    return {0, "the file is empty"};
}

FileFault RecordTextFault(std::string_view text, std::size_t pos) {
    const TextPlace place = PlaceOf(text, pos);
    return {place.line, DescribeRecordTextFault(text.substr(pos), place.column)};
}

FileFault OrderFaultAt(std::string_view text, std::size_t pos, OrderFault fault) {
    return {PlaceOf(text, pos).line, DescribeOrderFault(fault)};
}

FileFault OrderFaultAtEnd(std::string_view text, OrderFault fault) {
    // Every record text but the first starts at an "S": the last one at the last "S".
    const std::size_t lastS = text.rfind('S');
    return OrderFaultAt(text, lastS == std::string_view::npos ? 0 : lastS, fault);
}

} // namespace quelvar
