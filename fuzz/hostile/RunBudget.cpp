#include "hostile/RunBudget.h"

#include <string_view>

namespace quelvar::hostile {

namespace {

// The serial line's bounds: a write of n bytes 100 ms + n ms, a read of one byte its
// time-out + 1 ms.
constexpr unsigned kWriteConstantMs = 100;

unsigned SerialWriteMs(std::size_t bytes) {
    return kWriteConstantMs + static_cast<unsigned>(bytes);
}

unsigned SerialReadMs(unsigned timeoutMs) {
    return timeoutMs + 1;
}

// A framed record, STX and ETX around it, then a reply of up to two bytes.
unsigned SerialRecordMs(std::string_view record, unsigned timeoutMs) {
    return SerialWriteMs(record.size() + 2) + 2 * SerialReadMs(timeoutMs);
}

unsigned NetworkStepMs(std::string_view status, const RunSetup& setup, std::size_t records) {
    const NetworkSettings& network = setup.network;
    if (status == "Test Link...")
        return network.linkTestTimeoutMs;
    if (status == "Flash buffer erase...")
        return network.eraseTimeoutMs;
    if (status == "Send firmware...")
        return static_cast<unsigned>(records) * network.recordTimeoutMs;
    if (status == "Flash firmware and restart...")
        return network.flashTimeoutMs;
    return 0;
}

unsigned SerialStepMs(std::string_view status, const RunSetup& setup, std::size_t records) {
    const SerialSettings& serial = setup.serial;
    if (status == "Wait for bootloader hook...")
        return SerialReadMs(serial.hookTimeoutMs) + SerialWriteMs(1);
    if (status == "Flash buffer erase...")
        return SerialRecordMs(setup.records[0], serial.eraseTimeoutMs);
    if (status == "Send firmware...") {
        unsigned total = 0;
        for (std::size_t i = 1; i <= records && i < setup.records.GetSize(); ++i)
            total += SerialRecordMs(setup.records[i], serial.recordTimeoutMs);
        return total;
    }
    if (status == "Flash firmware...")
        return 2 * SerialReadMs(serial.flashTimeoutMs);
    return 0;
}

} // namespace

unsigned RunBudgetMs(Link link, const RunSetup& setup, const std::vector<std::string>& trace) {
    constexpr std::string_view kStatus = "status ";
    constexpr std::string_view kRange = "range ";
    // The range is set once the sending has started; until then no record counts.
    std::size_t records = 0;
    for (const std::string& entry : trace) {
        if (entry.starts_with(kRange))
            records = std::stoul(entry.substr(kRange.size()));
    }
    unsigned total = 0;
    for (const std::string& entry : trace) {
        if (!entry.starts_with(kStatus))
            continue;
        const std::string_view status = std::string_view(entry).substr(kStatus.size());
        total += link == Link::Udp ? NetworkStepMs(status, setup, records)
                                   : SerialStepMs(status, setup, records);
    }
    return total;
}

} // namespace quelvar::hostile
