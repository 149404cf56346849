#pragma once

#include "link/FailureTable.h"
#include "link/LinkCause.h"
#include "link/LinkFacts.h"
#include "link/LinkHost.h"
#include "link/ModuleReply.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quelvar {

// How a step that asked the module failed: its report in the link's own words, the link's
// result, and what lies behind that result.
struct LinkFailure {
    StepFailure report;
    // None where the link refused before asking the module (a broadcast address).
    std::optional<ModuleReply> reply;
    LinkCause cause;
};

// Nothing once the module has acknowledged; how the step failed otherwise.
using LinkResult = std::optional<LinkFailure>;

// The step texts that read differently on each link.
struct LinkStepTexts {
    const char* findStatus;  // the status line while the module is looked for
    const char* findOk;      // the log line once it has been found
    const char* findName;    // the step's name where the log names it: "Link test"
    const char* flashStatus; // the status line while the module flashes
};

// One way of reaching the module, over the network or through its serial bootloader, for
// the upload sequence, which drives every link the same way and never learns which one it
// has. What differs lives in the link: how the module is found, what each step reads from
// the front end, which port or socket each exchange opens, the time-outs, and how each
// failure reads.
//
// A step's operation reads what it needs from the host when it starts, right after the
// step's status line is shown. A link serves one run at a time, on the run's thread; after
// Release it is ready for the next run.
class ModuleLink {
public:
    virtual ~ModuleLink() = default;
    ModuleLink() = default;
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    virtual const LinkStepTexts& StepTexts() const = 0;

    // The link step: makes sure the module answers.
    virtual LinkResult FindModule(ILinkHost& host) = 0;

    // The erase step: the header record, which has the module erase its flash buffer.
    virtual LinkResult Erase(ILinkHost& host, std::string_view header) = 0;

    // The sending step starts; its records follow one by one.
    virtual void BeginSending(ILinkHost& host) = 0;
    // Sends one record and waits for its acknowledgement. `number` is the record's number
    // in the user's texts, the header being #0.
    virtual LinkResult SendRecord(std::size_t number, std::string_view record) = 0;
    // Where the progress bar stands once the record at index `index` of the list sent has
    // been acknowledged.
    virtual std::size_t ProgressAfter(std::size_t index) const = 0;

    // The flashing step: sends nothing and waits for the module's own report.
    virtual LinkResult WaitFlashResult(ILinkHost& host) = 0;

    virtual const LinkFacts& Facts() const = 0;

    // Lets go of what the link holds for the run, before the user is shown its outcome.
    virtual void Release() = 0;
};

} // namespace quelvar
