/*
 * Builds the fixed list of uploads that a soak repeats, picks the one for a given index, and
 * decides whether the message a front end showed is the planned one. Small builders compose each
 * run: Failure sets the expected message and step, and WithFaults, WithFile, WithHold and Silent
 * add the cause. SoakRunAt hands out entries of lists that are built once, on first use, and
 * JudgeEnd compares a shown message with such an entry. Some expected texts quote records of the
 * file that SoakFirmwareText makes, so file and plan must change together.
 */
#include "SoakPlan.h"

#include "SRecordText.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace quelvar::test {

namespace {

constexpr UploadLink kNet = UploadLink::Network;
constexpr UploadLink kSerial = UploadLink::Serial;
constexpr MessageKind kError = MessageKind::Error;

// The good file's second and third data records, as the texts name them.
const std::string kSecondRecord = MakeDataRecord(16, 16, 1);
// The bad file holds this record too, intact, after the broken one.
const std::string kThirdRecord = MakeDataRecord(32, 16, 2);

// Leaves the message and the step at SoakRun's defaults, which describe a successful end. `name`
// is kept as a bare pointer, so it must outlive the run, as a literal does.
SoakRun Success(const char* name, UploadLink link) {
    return {.name = name, .link = link};
}

// The step decides more than the icon: setting it makes Succeeds() false, and any step but
// STEP_FLASH also rules out the FlashReportMissed verdict in JudgeEnd.
SoakRun Failure(const char* name, UploadLink link, UploadStep step, std::string caption,
                std::string text) {
    return {.name = name,
            .link = link,
            .kind = kError,
            .caption = std::move(caption),
            .text = std::move(text),
            .failedStep = step};
}

SoakRun WithFaults(SoakRun run, std::vector<std::string> faults) {
    run.faults = std::move(faults);
    return run;
}

SoakRun WithFile(SoakRun run, SoakFile file) {
    run.file = file;
    return run;
}

SoakRun WithHold(SoakRun run, SoakHold hold) {
    run.hold = hold;
    return run;
}

SoakRun MissingFile(const char* name, UploadLink link) {
    return WithFile(Failure(name, link, STEP_CHECK, "Can not open a file",
                            "The file \"{path}\" can not be open"),
                    SoakFile::Missing);
}

// Record #2 is the second data record, whose checksum SoakBadFirmwareText breaks; the S0 header is
// not counted.
SoakRun BadFile(const char* name, UploadLink link) {
    return WithFile(Failure(name, link, STEP_CHECK, "Invalid file",
                            "Record #2 has bad format. The file \"{path}\" is not a valid S19 "
                            "Firmware File"),
                    SoakFile::Bad);
}

// Replaces faults given before instead of adding to them.
SoakRun Silent(SoakRun run) {
    run.faults = {"test:silence"};
    run.waitsOutSilence = true;
    return run;
}

// Twenty runs, the network at even indexes and the serial line at odd ones; the even length keeps
// the links alternating when the cycle wraps from index 19 to 0. Where a text quotes a record, the
// number that starts the fault is that record's: "2:nak:W" goes with record #2.
std::vector<SoakRun> MakeCycle() {
    return {
        Success("network success", kNet),
        WithFaults(Failure("serial erase refused", kSerial, STEP_ERASE, "Flash buffer erase error",
                           "Can not erase flash buffer"),
                   {"erase:nak:E"}),
        MissingFile("network missing file", kNet),
        BadFile("serial bad file", kSerial),
        WithHold(
            Failure("network local port held", kNet, STEP_LINK, "Link test error", "Socket error"),
            SoakHold::LocalUdpPort),
        WithHold(Failure("serial device held", kSerial, STEP_LINK, "Bootloader hook wait error",
                         "Can not open port COM1..."),
                 SoakHold::SerialDevice),
        WithFaults(Failure("network record refused", kNet, STEP_SEND, "Firmware sending error",
                           std::string("Can not write record #2 (") + kSecondRecord +
                               ") into flash buffer"),
                   {"2:nak:W"}),
        Success("serial success", kSerial),
        WithFaults(Failure("network erase refused", kNet, STEP_ERASE, "Flash buffer erase error",
                           "Can not erase flash buffer"),
                   {"erase:nak:E"}),
        MissingFile("serial missing file", kSerial),
        BadFile("network bad file", kNet),
        WithFaults(
            Failure("serial record refused", kSerial, STEP_SEND, "Firmware sending error",
                    std::string("Record #3 (") + kThirdRecord + ") does not fit into flash buffer"),
            {"3:nak:A"}),
        WithFaults(Failure("network flash refused", kNet, STEP_FLASH, "Firmware flashing error",
                           "Firmware has not been flashed"),
                   {"flash:nak"}),
        // A read that fails ends the wait for the reply: no reply.
        WithFaults(Failure("serial module gone while sending", kSerial, STEP_SEND,
                           "Firmware sending error",
                           "No response from module during firmware sending"),
                   {"2:vanish"}),
        WithFaults(Failure("network count refused", kNet, STEP_SEND, "Firmware sending error",
                           std::string("Record #4 (") + MakeCountText(3) +
                               ") does not correspond to number of received records"),
                   {"4:nak:C"}),
        WithFaults(Failure("serial garbled erase reply", kSerial, STEP_ERASE, "Unknown error",
                           "Unknown error during flash buffer erase"),
                   {"erase:noise"}),
        WithFaults(Failure("network module busy", kNet, STEP_SEND, "Firmware sending error",
                           "Another PC is currently loading a firmware on the module"),
                   {"3:nak:N"}),
        WithFaults(Failure("serial unknown reason letter", kSerial, STEP_SEND, "Unknow error",
                           "Unknow error during firmware sending"),
                   {"1:unknown-letter"}),
        WithFile(Failure("network folder for a file", kNet, STEP_CHECK, "Can not open a file",
                         "The file \"{path}\" can not be open"),
                 SoakFile::Folder),
        WithFaults(Failure("serial garbled hook", kSerial, STEP_LINK, "Bootloader hook wait error",
                           "Bootloader hook not received..."),
                   {"test:noise"}),
    };
}

// SoakRunAt picks from this list by position, so its order is what alternates the links.
std::vector<SoakRun> MakeSilentRuns() {
    return {
        Silent(Failure("network module silent", kNet, STEP_LINK, "Link test error",
                       "Can not join 127.0.0.1")),
        Silent(Failure("serial no hook", kSerial, STEP_LINK, "Bootloader hook wait error",
                       "Bootloader hook not received...")),
    };
}

// Whether a hint names the process that holds the port, and it is not this one.
bool HeldByAnotherProcess(const std::string& hint) {
    constexpr std::string_view kHolder = "another program holds the port: ";
    const std::size_t holder = hint.find(kHolder);
    // If the marker is absent, `holder` is npos and this search fails too. Starting at `holder`
    // passes over any pid mentioned earlier in the hint, which can be a whole log.
    const std::size_t pid = hint.find("(pid ", holder);
    if (holder == std::string::npos || pid == std::string::npos)
        return false;
    // Skips the five characters of "(pid "; strtol stops at the bracket, so "(pid 812)" gives 812.
    return std::strtol(hint.c_str() + pid + 5, nullptr, 10) != ::getpid();
}

const std::vector<SoakRun>& Cycle() {
    static const std::vector<SoakRun> cycle = MakeCycle();
    return cycle;
}

} // namespace

int SoakCycleLength() {
    return static_cast<int>(Cycle().size());
}

// `index` must not be negative, nor `silentEvery` 0. With 100, index 99 gives 99 / 100 = 0, the
// silent network run, and index 199 gives 1, the serial one. A silent run replaces the cycle's run
// and does not shift the rest: index 100 goes on with 100 % 20 = 0.
const SoakRun& SoakRunAt(int index, int silentEvery) {
    static const std::vector<SoakRun> silent = MakeSilentRuns();
    const std::vector<SoakRun>& cycle = Cycle();
    if ((index + 1) % silentEvery == 0)
        return silent[static_cast<std::size_t>(index / silentEvery) % silent.size()];
    return cycle[static_cast<std::size_t>(index) % cycle.size()];
}

std::string MessageText(const ShownMessage& message) {
    std::string text = MessageKindName(message.kind);
    text.append(" \"");
    text.append(message.caption);
    text.append("\": ");
    text.append(message.text);
    return text;
}

SoakVerdict JudgeEnd(const SoakRun& run, const std::string& path, const ShownMessage& shown,
                     const std::string& hint) {
    std::string text = run.text;
    constexpr std::string_view kPath = "{path}";
    if (const std::size_t at = text.find(kPath); at != std::string::npos)
        text.replace(at, kPath.size(), path);
    // Comes before the disturbances, so that a run whose plan holds the serial port ends as
    // planned even when the hint names another process.
    if (shown.kind == run.kind && shown.caption == run.caption && shown.text == text)
        return SoakVerdict::AsPlanned;
    // Both disturbances show up as errors, so a success message where a failure was planned stops
    // here.
    if (shown.kind != MessageKind::Error)
        return SoakVerdict::Wrong;
    // A run planned to fail at an earlier step never waits for the report, so the same message
    // from it falls through to Wrong.
    if (run.WaitsForFlashReport() && shown.caption == "Firmware flashing error" &&
        shown.text == "No response from module during firmware flashing")
        return SoakVerdict::FlashReportMissed;
    // The caption is not compared: the link, the text and a foreign pid in the hint decide
    // together. A busy port with no holder named stays Wrong.
    if (run.link == UploadLink::Serial && !run.PortHeld() &&
        shown.text == "Can not open port COM1..." && HeldByAnotherProcess(hint))
        return SoakVerdict::PortTakenByAnotherProgram;
    return SoakVerdict::Wrong;
}

// 1000 runs allow 10; 200 would give 2, which is raised to 3.
int DisturbedRunAllowance(int runs) {
    return std::max(3, runs / 100);
}

int SoakRunCount() {
    constexpr int kDefaultRuns = 1000;
    constexpr int kFewestRuns = 20;
    const char* asked = std::getenv("QUELVAR_SOAK_RUNS");
    if (asked == nullptr || *asked == '\0')
        return kDefaultRuns;
    // Text that does not start with a number gives 0 and so the minimum of 20. The upper limit is
    // applied while the value is still a long, so the cast to int cannot overflow.
    const long runs = std::strtol(asked, nullptr, 10);
    return runs < kFewestRuns ? kFewestRuns : static_cast<int>(std::min(runs, 1000000L));
}

// Three data records make the count record #4, as the run "network count refused" expects with
// MakeCountText(3).
std::string SoakFirmwareText() {
    return MakeFirmwareText(3);
}

std::string SoakBadFirmwareText() {
    std::string text = "S0030000FC\r\n";
    // The literal is wrapped because a braced list in a range-for needs one element type
    // throughout.
    for (const std::string& record :
         {MakeDataRecord(0, 16, 0), WithBadChecksum(MakeDataRecord(16, 16, 1)), kThirdRecord,
          std::string("S70500000000FA")}) {
        text.append(record);
        text.append("\r\n");
    }
    return text;
}

} // namespace quelvar::test
