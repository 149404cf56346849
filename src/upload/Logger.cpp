/*
 * Stamps log lines with the local time and hands them to a panel, which the logger does not own.
 * Without a panel, lines are dropped.
 */
#include "upload/Logger.h"

#include "platform/LocalTime.h"

namespace quelvar {

std::string LogLineText(const std::string& stamp, const std::string& text, bool first) {
    return (first ? "" : kLogLineBreak) + stamp + text;
}

CLogger::CLogger(ILogPanel* panel, LocalTimeSource localTime)
    : m_pPanel(panel), m_localTime(localTime ? std::move(localTime) : CurrentLocalTime) {}

CLogger::~CLogger() {
    m_pPanel = nullptr;
}

std::string CLogger::TimeStamp() const {
    std::tm local{};
    if (!m_localTime(local))
        return {};
    // strftime returns 0 when the text does not fit, which makes the stamp empty.
    char stamp[128];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S : ", &local);
    return std::string(stamp, length);
}

void CLogger::AddLine(const std::string& text) {
    if (m_pPanel != nullptr)
        m_pPanel->AddLogLine(TimeStamp(), text, m_bFirstLine);
    // Cleared even without a panel, after the first AddLine.
    m_bFirstLine = false;
}

void CLogger::EndLine() {
    if (m_bFirstLine || m_pPanel == nullptr)
        return;
    m_pPanel->EndLogLine();
}

} // namespace quelvar
