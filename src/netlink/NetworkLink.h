#pragma once

#include "link/CancelRequest.h"
#include "link/ModuleLink.h"
#include "link/SharedFailureRows.h"
#include "netlink/NetworkSettings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// The module over the network, at the address the host gives when the link step starts.
// Every exchange has a socket of its own (see NetworkCommands.h): nothing is held between
// exchanges, so there is nothing to release. A request on `cancel` ends a wait for the
// module early, as no reply.
class NetworkLink final : public ModuleLink {
public:
    explicit NetworkLink(const NetworkSettings& settings = NetworkSettings(),
                         const CancelRequest* cancel = nullptr);

    const LinkStepTexts& StepTexts() const override;
    LinkResult FindModule(ILinkHost& host) override;
    LinkResult Erase(ILinkHost& host, std::string_view header) override;
    void BeginSending(ILinkHost& host) override;
    LinkResult SendRecord(std::size_t number, std::string_view record) override;
    std::size_t ProgressAfter(std::size_t index) const override;
    LinkResult WaitFlashResult(ILinkHost& host) override;
    const LinkFacts& Facts() const override { return m_facts; }
    void Release() override {}

private:
    NetworkSettings m_settings;
    const CancelRequest* m_cancel;
    std::string m_address;
    LinkFacts m_facts;
};

// The network's failure tables, and its failures, each from its step's table.
extern const LinkFailureTables kNetworkFailureTables;
StepFailure BroadcastFailure(const std::string& address);
StepFailure LinkTestFailure(ModuleReply reply, const std::string& address);
StepFailure NetworkEraseFailure(ModuleReply reply, std::string_view header);
// `recordNumber` counts the header as #0; `record` is that record's text.
StepFailure NetworkSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                  std::string_view record);
StepFailure NetworkFlashingFailure(ModuleReply reply);

} // namespace quelvar
