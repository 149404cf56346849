#pragma once

#include "RecordingHost.h"
#include "hostile/ModuleScript.h"
#include "hostile/RunSetup.h"
#include "upload/UploadRun.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvar::hostile {

// The reports a run over `link` may end with, as the failure tables give them for the
// setup's file, address and COM port, and which step each belongs to.
class ReportRules {
public:
    ReportRules(Link link, const RunSetup& setup);

    // Empty when the run that `host` recorded ended as a run must; otherwise what is wrong:
    // - the window locked first and unlocked last, once each, and one message box;
    // - the success report (the information box "Success", every step done), or the
    //   report of one failed step: its icon, status text and reason line,
    //   the error box and "Firmware loading fails" in its row's order, the unlock; the log
    //   holding the OK lines of the steps before it, and the texts being ones the step's
    //   table gives for this file, address and port;
    // - the outcome told to the host once, agreeing with the report and the link's
    //   possible replies; a cause exactly where the module gave no reply, and the failed
    //   step's time-out.
    std::string Check(const test::RecordingHost& host) const;

private:
    struct Report {
        UploadStep step;
        StepFailure failure;
    };

    // The log's lines up to the step that `failed`: "Start loading firmware" and the OK
    // line of each step before it; of every step when none failed.
    std::vector<std::string> LogUntil(std::optional<UploadStep> failed) const;
    StepFailure TableReport(UploadStep step, ModuleReply reply, std::size_t recordNumber) const;
    unsigned StepTimeoutMs(UploadStep step) const;
    bool ReplyPossible(UploadStep step, ModuleReply reply) const;
    std::string CheckSuccess(const test::RecordingHost& host) const;
    std::string CheckFailure(const test::RecordingHost& host) const;

    Link m_link;
    const RunSetup& m_setup;
    std::vector<Report> m_reports; // every report the tables can give
};

} // namespace quelvar::hostile
