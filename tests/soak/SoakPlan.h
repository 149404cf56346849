#pragma once

#include "upload/UploadHost.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvar::test {

// The firmware file a run is given: a folder's path is a file that cannot be opened.
enum class SoakFile { Good, Missing, Bad, Folder };

// Another program's hold on the run's port while the run tries to use it.
enum class SoakHold { None, LocalUdpPort, SerialDevice };

// One upload of a soak and how it must end.
struct SoakRun {
    const char* name;
    UploadLink link;
    std::vector<std::string> faults = {}; // the module's, as quelvar-module-sim reads them
    SoakFile file = SoakFile::Good;
    SoakHold hold = SoakHold::None;
    // The final message; "{path}" in the text stands for the run's file. After a failure,
    // the step whose icon shows it.
    MessageKind kind = MessageKind::Information;
    std::string caption = "Success";
    std::string text = "Firmware loading succeed";
    std::optional<UploadStep> failedStep = {};
    // The module stays silent where the run waits for it first (the link test, the hook):
    // the run waits out that time-out.
    bool waitsOutSilence = false;

    bool Succeeds() const { return !failedStep; }
    // The run gets as far as waiting for the module's report on its flashing.
    bool WaitsForFlashReport() const { return !failedStep || *failedStep == STEP_FLASH; }
    // The run's own plan has another program hold its port.
    bool PortHeld() const { return hold != SoakHold::None; }
};

// The soak's run of that index (0 for the first): a cycle of runs over both links in turn,
// successes between failures of every kind the module, the file or another program can
// cause; and every `silentEvery`-th run a module that stays silent, on the network and on
// the serial line in turn (waiting it out is the costliest of the runs).
const SoakRun& SoakRunAt(int index, int silentEvery);
// The number of runs in that cycle.
int SoakCycleLength();

// A run's final message as a front end showed it.
struct ShownMessage {
    MessageKind kind = MessageKind::Information;
    std::string caption;
    std::string text;
};

std::string MessageText(const ShownMessage& message); // "error \"Caption\": text"

enum class SoakVerdict {
    AsPlanned,
    // Runs that a busy machine shared with other programs disturbed; the soak counts them
    // and allows a few (DisturbedRunAllowance). A program at fault would fail far more.
    //
    // The run waited for the flash report and ended without one. The module sends its
    // report a short flash delay after the end record's reply; the run closes the port
    // after that reply, reports its progress and opens the port again to wait for the
    // report, and a report that comes in between is lost, as on a real line, where the
    // flashing takes seconds. An overloaded machine can stretch that pause beyond the delay.
    FlashReportMissed,
    // Another program had the serial line open when the run claimed it, and the run
    // refused the line, as it must. The soak's line is a pseudo-terminal whose number
    // another program's line may have had just before (the soak's module goes away now
    // and then, and comes back on a new line): a test elsewhere whose module went away can
    // still be opening that path.
    PortTakenByAnotherProgram,
    Wrong,
};

// How the end of `run` (its message, and the front end's hint on the failure, if any)
// compares with its plan, for the file at `path`.
SoakVerdict JudgeEnd(const SoakRun& run, const std::string& path, const ShownMessage& shown,
                     const std::string& hint);

// How many of `runs` runs may be disturbed: one in 100, and at least three. An overloaded
// machine disturbs about one in 500.
int DisturbedRunAllowance(int runs);

// How many runs a soak makes: QUELVAR_SOAK_RUNS (at least 20, so that run 10 is well
// before the end), or 1,000. The sanitizer presets make fewer.
int SoakRunCount();

// The files: a small valid one (a header, three data records of 16 bytes, the end
// record), and the same with its second data record's checksum broken.
std::string SoakFirmwareText();
std::string SoakBadFirmwareText();

} // namespace quelvar::test
