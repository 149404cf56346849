#include "firmware/FileFault.h"

#include "firmware/RecordTextFault.h"

#include <algorithm>

namespace quelvar {

namespace {

// Line and column, both from 1, of `pos` in `text`. A line ends at an LF, at a CR LF, or
// at a CR alone.
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPlace PlaceOf(std::string_view text, std::size_t pos) {
    const std::string_view before = text.substr(0, pos);
    TextPlace place;
    place.line += CountLineEnds(before);
    // A CR LF that `pos` splits is one line end, counted at its LF.
    if (before.ends_with('\r') && pos < text.size() && text[pos] == '\n')
        --place.line;
    const std::size_t lastLineEnd = before.find_last_of("\r\n");
    place.column = lastLineEnd == std::string_view::npos ? pos + 1 : pos - lastLineEnd;
    return place;
}

std::string DescribeOrderFault(OrderFault fault, const OrderFaultTypes& types) {
    const std::string data = std::string("S") + (types.record != 0 ? types.record : '3');
    const std::string end = std::string("S") + (types.record != 0 ? types.record : '7');
    const std::string endRead = std::string("S") + types.end;
    switch (fault) {
    case OrderFault::SecondHeader:
        return "a second S0 header record; a file holds only one";
    case OrderFault::DataBeforeHeader:
        return "an " + data + " data record before the S0 header record, which must come first";
    case OrderFault::DataAfterEnd:
        return "an " + data + " data record after the " + endRead + " end record";
    case OrderFault::EndBeforeHeader:
        return "an " + end + " end record before the S0 header record, which must come first";
    case OrderFault::SecondEnd:
        if (end != endRead)
            return "an " + end + " end record after the " + endRead +
                   " end record; a file holds only one";
        return "a second " + end + " end record; a file holds only one";
    case OrderFault::EndBeforeData:
        return "an " + end + " end record before any " + types.data + " data record";
    case OrderFault::NoHeader:
        return "the file has no S0 header record";
    case OrderFault::NoEnd:
        return std::string("the file ends without an ") + types.endings + " end record";
    }
    return {};
}

} // namespace

FileFault EmptyTextFault() {
    return {0, "the file is empty"};
}

FileFault RecordTextFault(std::string_view text, std::size_t pos, RecordTypes types) {
    const TextPlace place = PlaceOf(text, pos);
    const std::string_view rest = text.substr(pos);
    return {place.line, DescribeRecordTextFault(rest, place.column, types),
            RefusedRecordType(rest, types)};
}

FileFault OrderFaultAt(std::string_view text, std::size_t pos, OrderFault fault,
                       const OrderFaultTypes& types) {
    return {PlaceOf(text, pos).line, DescribeOrderFault(fault, types)};
}

FileFault OrderFaultAtEnd(std::string_view text, OrderFault fault, const OrderFaultTypes& types) {
    // Every record text but the first starts at an "S": the last one at the last "S".
    const std::size_t lastS = text.rfind('S');
    return OrderFaultAt(text, lastS == std::string_view::npos ? 0 : lastS, fault, types);
}

std::size_t CountLineEnds(std::string_view text) {
    // The searches are memchr and std::count, so that placing a fault near the end of a
    // large file does not take long.
    auto ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
         cr = text.find('\r', cr + 1)) {
        if (cr + 1 == text.size() || text[cr + 1] != '\n')
            ++ends;
    }
    return ends;
}

} // namespace quelvar
