#pragma once

#include "link/CancelRequest.h"
#include "link/ModuleLink.h"
#include "link/SharedFailureRows.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/SerialSettings.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quelvar {

// The module's serial bootloader on the COM port the host names. The port is opened for
// every exchange and closed again at its end (see SerialBootloader.h); what the run keeps
// between them, its COM ports' devices and the claims on them, is the link's ComPortRun,
// made when the link step starts and let go by Release. Links on different ports work
// side by side, each on its run's thread. A request on `cancel` ends a wait for the module
// early, as no reply.
class SerialLink final : public ModuleLink {
public:
    explicit SerialLink(const SerialSettings& settings = SerialSettings(),
                        const CancelRequest* cancel = nullptr);

    const LinkStepTexts& StepTexts() const override;
    LinkResult FindModule(ILinkHost& host) override;
    LinkResult Erase(ILinkHost& host, std::string_view header) override;
    void BeginSending(ILinkHost& host) override;
    LinkResult SendRecord(std::size_t number, std::string_view record) override;
    std::size_t ProgressAfter(std::size_t index) const override;
    LinkResult WaitFlashResult(ILinkHost& host) override;
    const LinkFacts& Facts() const override { return m_facts; }
    void Release() override { m_ports.reset(); }

private:
    // The run's COM ports, made at the first step that needs them.
    ComPortRun& Ports();
    // The port index of the step that starts, read anew for every step as the window's
    // list is; the step's time-out.
    int BeginStep(ILinkHost& host, unsigned timeoutMs);

    SerialSettings m_settings;
    const CancelRequest* m_cancel;
    std::optional<ComPortRun> m_ports;
    LinkFacts m_facts;
};

// The serial line's failure tables, and its failures, each from its step's table;
// `portIndex` is 0 for COM1.
extern const LinkFailureTables kSerialFailureTables;
StepFailure BootloaderHookFailure(ModuleReply reply, int portIndex);
StepFailure SerialEraseFailure(ModuleReply reply, std::string_view header, int portIndex);
// `recordNumber` counts the header as #0; `record` is that record's text.
StepFailure SerialSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                 std::string_view record, int portIndex);
StepFailure SerialFlashingFailure(ModuleReply reply, int portIndex);

} // namespace quelvar
