#pragma once

#include "cli/ConsoleLog.h"
#include "upload/UploadHost.h"
#include "upload/UploadOutcome.h"

#include <optional>
#include <string>

namespace quelvar::cli {

// What the command line asked the upload to reach.
struct UploadTarget {
    std::string path;              // the firmware file, as given
    std::string address;           // dotted "%d.%d.%d.%d"; empty for a serial upload
    int comPortIndex = 0;          // 0 for COM1
    FirmwareReadOptions reading{}; // --base and --entry
};

// A message the run showed: what a window's message box would say.
struct ShownMessage {
    std::string text;
    std::string caption;
    MessageKind kind = MessageKind::Error;
};

// What the console's upload hosts share: the target the run reads, the run's log, and the
// run's outcome (which the command's hints and exit code come from).
class ConsoleHostBase : public IUploadHost, protected ILogLineSink {
public:
    explicit ConsoleHostBase(UploadTarget target) : m_target(std::move(target)), m_log(*this) {}
    ConsoleHostBase(const ConsoleHostBase&) = delete;
    ConsoleHostBase& operator=(const ConsoleHostBase&) = delete;

    CLogger& Logger() { return m_log.Logger(); }
    // The outcome the run reported; none before its end.
    const std::optional<UploadOutcome>& Outcome() const { return m_outcome; }
    // The run's last message; none before it showed one.
    const std::optional<ShownMessage>& LastMessage() const { return m_message; }

    std::string GetFirmwarePath() final { return m_target.path; }
    std::string GetModuleAddress() final { return m_target.address; }
    int GetComPortIndex() final { return m_target.comPortIndex; }
    FirmwareReadOptions GetFirmwareReadOptions() final { return m_target.reading; }

    void ShowMessage(const std::string& text, const std::string& caption, MessageKind kind) final {
        m_message = ShownMessage{text, caption, kind};
        PrintMessage(text, caption, kind);
    }

    void ReportOutcome(const UploadOutcome& outcome) final { m_outcome = outcome; }

protected:
    ~ConsoleHostBase() = default;

    // The console has no one to wait for: the message is printed and the run goes on.
    virtual void PrintMessage(const std::string& text, const std::string& caption,
                              MessageKind kind) = 0;

private:
    UploadTarget m_target;
    std::optional<UploadOutcome> m_outcome;
    std::optional<ShownMessage> m_message;
    ConsoleLog m_log; // last: it calls back into this host
};

} // namespace quelvar::cli
