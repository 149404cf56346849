// Whole upload runs, network and serial, against the substitute module over real loopback
// sockets and real pseudo-terminals, with short time-outs. Each run's complete trace of
// host operations and log lines is compared with the one the user must see.

#include "ExpectedFailures.h"
#include "FastSettings.h"
#include "LockFiles.h"
#include "ObjcopyImage.h"
#include "SRecordText.h"
#include "ScenarioRig.h"
#include "UploadTraces.h"
#include "module-sim/SerialModule.h"
#include "module-sim/UdpModule.h"
#include "seriallink/posix/UucpLock.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using test::BadFile;
using test::CannotOpen;
using test::Erase;
using test::ExpectedFailure;
using test::Flashing;
using test::Link;
using test::Sending;
using test::UnknownErase;
using test::UnknownFlashing;
using test::UnknownSending;

// The rig's file, which most runs load: the header, three data records of 16 bytes, the end
// record. After the header the list holds #1..#3 (S3), #4 the count record, #5 the end
// record.
const std::string kFileText = test::MakeFirmwareText(3);
// These rebuild the data records of kFileText one by one: offsets 0, 16 and 32, 16 bytes each,
// numbered from 0. Failure texts quote the refused record in full, so a change to the arguments of
// MakeFirmwareText above has to be followed here.
const std::string kD1 = test::MakeDataRecord(0, 16, 0);
const std::string kD2 = test::MakeDataRecord(16, 16, 1);
const std::string kD3 = test::MakeDataRecord(32, 16, 2);
// Byte count 03, record count 0003 and checksum F9, the complement of 03+00+03 = 06. It belongs to
// a file of exactly three data records; a fourth would need both the count and the checksum
// changed.
const std::string kCount = "S5030003F9";
// Byte count 05, a start address of four zero bytes and checksum FA, the complement of 05. Its 14
// characters also tell the NoEndRecord setup how much to cut from the file text.
const std::string kEnd = "S70500000000FA";
constexpr std::size_t kRecordsAfterHeader = test::ScenarioRig::kRecordsAfterHeader;

// What a row changes on the host's side before the run, in contrast to `faults`, which make the
// module misbehave. The switch in UploadFailureTest applies it, so a new value needs a case there.
enum class Setup {
    None,
    BroadcastAddress,
    ZeroAddress,
    MissingFile,
    EmptyPath,
    EmptyFile,
    NoEndRecord,
    TakePortAtStatus, // the port is taken when the status line shows `status`
    NoComDevice,      // COM3 stands for no device
};

// One failing run and all that is expected of it. The tables below use designated initializers,
// which must follow the order of declaration, so moving a field here breaks the rows that set it.
struct Row {
    const char* name;
    Link link;
    std::vector<std::string> faults = {}; // as quelvar-module-sim --fault takes them
    Setup setup = Setup::None;
    // Has no default: a row that leaves it out still compiles and gets the enumerator with value
    // zero, so every row has to name its step.
    UploadStep failingStep;
    // A fault on record #N leaves N-1 acknowledged records: "5:nak:W" goes with sent = 4, and a
    // fault on #1 keeps the default 0. The header is not counted.
    std::size_t sent = 0; // records acknowledged before a sending failure
    // The texts the user must see, compared letter by letter, spelling included. They may still
    // lack the file's path, which the test fills in once the setup has settled it.
    ExpectedFailure failure;
    std::string status = {}; // for TakePortAtStatus
    // What the outcome gives as the cause of the link's result: none for the module's own
    // answers (and for failures that asked nothing of the link).
    CauseKind cause = CauseKind::None;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it a failing row would appear as a dump of raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The rig of the runs here: every step waits 300 ms for the module, so that a silent one
// costs little; the hook and the flash report get longer, as the module hooks and flashes
// on its own time.
class Bench : public test::ScenarioRig {
public:
    // The base constructor runs first and is given 300 ms for the steps; the body then raises the
    // few that need more. A test that wants yet another time-out sets it on the finished bench,
    // before Run().
    Bench(Link link, const std::vector<std::string>& faults)
        : ScenarioRig(link, faults, kStepTimeoutMs) {
        serial.hookTimeoutMs = 1000;
        // One value serves both links, as either of them waits here for the module to finish
        // flashing before it reports.
        serial.flashTimeoutMs = network.flashTimeoutMs = test::kAnsweredStepTimeoutMs;
    }

private:
    // Static, because it is passed to the base class before any ordinary member of Bench would
    // have been initialized.
    static constexpr unsigned kStepTimeoutMs = 300;
};

class UploadFailureTest : public testing::TestWithParam<Row> {};

// Each row goes through the same stages: apply the setup, complete the expected texts, run once,
// then compare the trace and the structured outcome. The two comparisons complement each other:
// the trace covers what the user sees, the outcome what a front end can query.
TEST_P(UploadFailureTest, ReportsTheStepFailureExactly) {
    const Row& row = GetParam();
    Bench bench(row.link, row.faults);
    // A copy, since the parameter is const and the path has to be put into the texts below.
    ExpectedFailure failure = row.failure;
    switch (row.setup) {
    case Setup::BroadcastAddress:
        bench.host.address = "255.255.255.255";
        break;
    case Setup::ZeroAddress:
        bench.host.address = "0.0.0.0";
        break;
    case Setup::MissingFile:
        // The name lies in the rig's own directory, where nothing creates it, so opening it fails
        // on any machine.
        bench.host.path = (bench.Dir().Path() / "missing.S19").string();
        break;
    case Setup::EmptyPath:
        bench.host.path = "";
        break;
    case Setup::EmptyFile:
        // The file can be opened but holds no record at all, so this row expects BadFile(0) where
        // a missing file gives CannotOpen().
        bench.host.path = bench.Dir().WriteFile("empty.S19", "");
        break;
    case Setup::NoEndRecord:
        // Cuts 16 characters from the end: the 14 of the end record and the two of its line
        // ending. The header and three data records stay whole, four in all, which goes with the
        // BadFile(4) of the NoEndRecord rows.
        bench.host.path = bench.Dir().WriteFile(
            "cut.S19", kFileText.substr(0, kFileText.size() - kEnd.size() - 2));
        break;
    case Setup::TakePortAtStatus:
        // The callback fires inside Run(), so the steps before this status have already worked
        // with a free port and only the step being announced finds it taken. It refers to `bench`,
        // which outlives the run.
        bench.host.onStatus[row.status] = [&] { bench.TakePort(); };
        break;
    case Setup::NoComDevice:
        // COM3 is pointed at a path with no device behind it, so the run fails on opening the port
        // and expects NoDevice, not PortInUse.
        bench.PinCom3("/dev/quelvar-no-such-port");
        break;
    case Setup::None:
        break;
    }
    // Texts that name the path take it as the host gives it.
    failure = test::WithPath(failure, bench.host.path);

    // The run has to come before the checks below, which read what the host recorded during it.
    // The result is 1 for a failed run and 0 for a successful one.
    EXPECT_EQ(bench.Run().result, 1);
    // The complete trace is compared, so a missing, additional or reordered operation fails the
    // row even when the error text is right. `row.sent` is passed for every row and stays 0
    // outside the sending step.
    EXPECT_EQ(bench.host.Trace(), test::FailedRunTrace(row.link, row.failingStep, failure,
                                                       kRecordsAfterHeader, row.sent));
    if (row.setup == Setup::BroadcastAddress) {
        EXPECT_EQ(bench.RequestCount(), 0u) << "nothing may be sent to a broadcast address";
    }

    // The same failure, as the front ends are told it.
    ASSERT_EQ(bench.host.Outcomes().size(), 1u);
    // The size check above guards this index: with no outcome recorded the test stops there
    // instead of reading past the end.
    const UploadOutcome& outcome = bench.host.Outcomes()[0];
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.link, row.link);
    EXPECT_EQ(outcome.failedStep, std::optional<UploadStep>(row.failingStep));
    // The link gives a reply only if the run got as far as using it. A bad file stops the run
    // earlier, and a broadcast address is turned down before anything is sent. ZeroAddress does
    // count as asked: the socket itself fails, so a reply is present along with the cause
    // BadAddress.
    const bool linkAsked = row.failingStep != STEP_CHECK && row.setup != Setup::BroadcastAddress;
    EXPECT_EQ(outcome.reply.has_value(), linkAsked);
    // The result of the file check is handed over only when the check is what failed; for later
    // steps it must be absent, not merely good.
    EXPECT_EQ(outcome.fileCheck.has_value(), row.failingStep == STEP_CHECK);
    EXPECT_EQ(outcome.cause.kind, row.cause) << CauseKindName(outcome.cause.kind);
    if (row.failingStep == STEP_CHECK) {
        EXPECT_EQ(outcome.path, bench.host.path);
    }
}

// Rows that both links share: the local check and the records the module refuses.
std::vector<Row> CommonRows(Link link) {
    // The link changes nothing in these rows except their `link` field and the prefix of their
    // names.
    const bool net = link == Link::Network;
    // A fault names a step or a record number, then what the module does there. The same refusal
    // letter reads differently by record: W on data record #1 is a record not written, on end
    // record #5 the ready flag not written, and on count record #4 an unknown error. The flag that
    // ends Sending() and UnknownSending() is true for the letters W, A and C, and false for the
    // other letters, for silence and for a port that fails. Refusals by the module carry no cause;
    // silence carries TimedOut.
    std::vector<Row> rows = {
        {.name = net ? "NetMissingFile" : "SerMissingFile",
         .link = link,
         .setup = Setup::MissingFile,
         .failingStep = STEP_CHECK,
         .failure = CannotOpen()},
        {.name = net ? "NetEmptyPath" : "SerEmptyPath",
         .link = link,
         .setup = Setup::EmptyPath,
         .failingStep = STEP_CHECK,
         .failure = CannotOpen()},
        {.name = net ? "NetEmptyFile" : "SerEmptyFile",
         .link = link,
         .setup = Setup::EmptyFile,
         .failingStep = STEP_CHECK,
         .failure = BadFile(0)},
        {.name = net ? "NetNoEndRecord" : "SerNoEndRecord",
         .link = link,
         .setup = Setup::NoEndRecord,
         .failingStep = STEP_CHECK,
         .failure = BadFile(4)},
        {.name = net ? "NetEraseSilent" : "SerEraseSilent",
         .link = link,
         .faults = {"erase:silence"},
         .failingStep = STEP_ERASE,
         .failure =
             Erase("No response from module", "No response from module during flash buffer erase"),
         .cause = CauseKind::TimedOut},
        {.name = net ? "NetEraseBadFormat" : "SerEraseBadFormat",
         .link = link,
         .faults = {"erase:nak:F"},
         .failingStep = STEP_ERASE,
         .failure = Erase("Record #0 (S0030000FC) has bad format")},
        {.name = net ? "NetEraseFailed" : "SerEraseFailed",
         .link = link,
         .faults = {"erase:nak:E"},
         .failingStep = STEP_ERASE,
         .failure = Erase("Can not erase flash buffer")},
        {.name = net ? "NetEraseBusy" : "SerEraseBusy",
         .link = link,
         .faults = {"erase:nak:N"},
         .failingStep = STEP_ERASE,
         .failure = UnknownErase()},
        {.name = net ? "NetRecordSilent" : "SerRecordSilent",
         .link = link,
         .faults = {"1:silence"},
         .failingStep = STEP_SEND,
         .failure = Sending("Firmware sending -> No response from module",
                            "No response from module during firmware sending", false),
         .cause = CauseKind::TimedOut},
        {.name = net ? "NetRecordBadFormat" : "SerRecordBadFormat",
         .link = link,
         .faults = {"2:nak:F"},
         .failingStep = STEP_SEND,
         .sent = 1,
         .failure = Sending("Record #2 (" + kD2 + ") has bad format",
                            "Record #2 (" + kD2 + ") has bad format", false)},
        {.name = net ? "NetDataNotWritten" : "SerDataNotWritten",
         .link = link,
         .faults = {"1:nak:W"},
         .failingStep = STEP_SEND,
         .failure =
             Sending("Firmware sending -> Can not write record #1 (" + kD1 + ") into flash buffer",
                     "Can not write record #1 (" + kD1 + ") into flash buffer", true)},
        {.name = net ? "NetReadyFlagNotWritten" : "SerReadyFlagNotWritten",
         .link = link,
         .faults = {"5:nak:W"},
         .failingStep = STEP_SEND,
         .sent = 4,
         .failure =
             Sending("Firmware sending -> Can not write Firmware ready flag into flash buffer",
                     "Can not write Firmware ready flag into flash buffer", true)},
        {.name = net ? "NetCountNotWritten" : "SerCountNotWritten",
         .link = link,
         .faults = {"4:nak:W"},
         .failingStep = STEP_SEND,
         .sent = 3,
         .failure = UnknownSending(true)},
        {.name = net ? "NetDataOutsideBuffer" : "SerDataOutsideBuffer",
         .link = link,
         .faults = {"3:nak:A"},
         .failingStep = STEP_SEND,
         .sent = 2,
         .failure =
             Sending("Firmware sending -> Record #3 (" + kD3 + ") does not fit into flash buffer",
                     "Record #3 (" + kD3 + ") does not fit into flash buffer", true)},
        {.name = net ? "NetStartAddressRefused" : "SerStartAddressRefused",
         .link = link,
         .faults = {"5:nak:A"},
         .failingStep = STEP_SEND,
         .sent = 4,
         .failure = Sending(
             "Firmware sending -> Record #5 (" + kEnd +
                 ") is not compatible with firmware start address",
             "Record #5 (" + kEnd + ") is not compatible with firmware start address", true)},
        {.name = net ? "NetCountAddressRefused" : "SerCountAddressRefused",
         .link = link,
         .faults = {"4:nak:A"},
         .failingStep = STEP_SEND,
         .sent = 3,
         .failure = UnknownSending(true)},
        {.name = net ? "NetCountMismatch" : "SerCountMismatch",
         .link = link,
         .faults = {"4:nak:C"},
         .failingStep = STEP_SEND,
         .sent = 3,
         .failure = Sending(
             "Firmware sending -> Record #4 (" + kCount +
                 ") does not correspond to number of received records",
             "Record #4 (" + kCount + ") does not correspond to number of received records", true)},
        {.name = net ? "NetEndBeforeCount" : "SerEndBeforeCount",
         .link = link,
         .faults = {"5:nak:C"},
         .failingStep = STEP_SEND,
         .sent = 4,
         .failure = Sending("Firmware sending -> S7 record sended before S5 record has been sent",
                            "S7 record sended before S5 record has been sent", true)},
        {.name = net ? "NetDataCountRefused" : "SerDataCountRefused",
         .link = link,
         .faults = {"1:nak:C"},
         .failingStep = STEP_SEND,
         .failure = UnknownSending(true)},
        {.name = net ? "NetRecordOtherReason" : "SerRecordOtherReason",
         .link = link,
         .faults = {"2:nak:E"},
         .failingStep = STEP_SEND,
         .sent = 1,
         .failure = UnknownSending(false)},
        {.name = net ? "NetRecordUnknownLetter" : "SerRecordUnknownLetter",
         .link = link,
         .faults = {"1:unknown-letter"},
         .failingStep = STEP_SEND,
         .failure = UnknownSending(false)},
        {.name = net ? "NetFlashSilent" : "SerFlashSilent",
         .link = link,
         .faults = {"flash:silence"},
         .failingStep = STEP_FLASH,
         .failure = Flashing("No response from module",
                             "No response from module during firmware flashing"),
         .cause = CauseKind::TimedOut},
        {.name = net ? "NetNotFlashed" : "SerNotFlashed",
         .link = link,
         .faults = {"flash:nak"},
         .failingStep = STEP_FLASH,
         .failure = Flashing("Firmware has not been flashed")},
        {.name = net ? "NetFlashBadStatus" : "SerFlashBadStatus",
         .link = link,
         .faults = {"flash:bad-status"},
         .failingStep = STEP_FLASH,
         .failure = Flashing("Firmware has not been flashed")},
        {.name = net ? "NetFlashOtherReason" : "SerFlashOtherReason",
         .link = link,
         .faults = {"flash:nak:A"},
         .failingStep = STEP_FLASH,
         .failure = UnknownFlashing()},
    };
    return rows;
}

// Rows for failures that only the network link has, or that it words differently. Letter W during
// the erase means the network parameters were not backed up, and N on a record means another PC is
// loading; the serial rows expect unknown errors for both.
std::vector<Row> NetworkRows() {
    // The rows that take the port differ only in the status that triggers it, and thereby in the
    // step that fails. Each status must match the host's text exactly, or the port is never taken
    // and the run succeeds.
    std::vector<Row> rows = {
        {.name = "NetBroadcast",
         .link = Link::Network,
         .setup = Setup::BroadcastAddress,
         .failingStep = STEP_LINK,
         .failure = {"Network error...", "Link test -> Specified address is broadcast",
                     "Network error",
                     "The IP address 255.255.255.255 is a broadcast IP address.\r\nYou must "
                     "specify the IP "
                     "address of the module to flash."}},
        {.name = "NetLinkSilent",
         .link = Link::Network,
         .faults = {"test:silence"},
         .failingStep = STEP_LINK,
         .failure = {"Network error...", "Link test -> Can not join 127.0.0.1", "Link test error",
                     "Can not join 127.0.0.1"},
         .cause = CauseKind::TimedOut},
        {.name = "NetLinkSocketError",
         .link = Link::Network,
         .setup = Setup::ZeroAddress,
         .failingStep = STEP_LINK,
         .failure = {"Network error...", "Link test -> Socket error", "Link test error",
                     "Socket error"},
         .cause = CauseKind::BadAddress},
        {.name = "NetLinkRefused",
         .link = Link::Network,
         .faults = {"test:nak:F"},
         .failingStep = STEP_LINK,
         .failure = {"Network error...", "Link test -> Unknow error", "Unknown error",
                     "Unknown error during link test"}},
        {.name = "NetEraseBackupFailed",
         .link = Link::Network,
         .faults = {"erase:nak:W"},
         .failingStep = STEP_ERASE,
         .failure = Erase("Can not backup network parameters in flash buffer")},
        {.name = "NetEraseSocketError",
         .link = Link::Network,
         .setup = Setup::TakePortAtStatus,
         .failingStep = STEP_ERASE,
         .failure = Erase("Socket error"),
         .status = "Flash buffer erase...",
         .cause = CauseKind::PortInUse},
        {.name = "NetRecordBusy",
         .link = Link::Network,
         .faults = {"1:nak:N"},
         .failingStep = STEP_SEND,
         .failure =
             Sending("Firmware sending -> Another PC is currently loading a firmware on the module",
                     "Another PC is currently loading a firmware on the module", false)},
        {.name = "NetRecordSocketError",
         .link = Link::Network,
         .setup = Setup::TakePortAtStatus,
         .failingStep = STEP_SEND,
         .failure = Sending("Firmware sending -> Socket error", "Socket error", false),
         .status = "Send firmware...",
         .cause = CauseKind::PortInUse},
        {.name = "NetFlashSocketError",
         .link = Link::Network,
         .setup = Setup::TakePortAtStatus,
         .failingStep = STEP_FLASH,
         .failure = Flashing("Socket error"),
         .status = "Flash firmware and restart...",
         .cause = CauseKind::PortInUse},
    };
    // The shared rows join the same suite, so their names must not repeat one given above;
    // GoogleTest requires unique names within an instantiation.
    const std::vector<Row> common = CommonRows(Link::Network);
    rows.insert(rows.end(), common.begin(), common.end());
    return rows;
}

// Rows for failures that only the serial link has, or that it words differently: no hook, a COM
// port that is missing or taken, and hook bytes arriving at the wrong moment.
std::vector<Row> SerialRows() {
    // The same text serves the hook, erase, sending and flash rows, each of which adds its own
    // step's wording around it.
    const std::string port = "Can not open port COM3...";
    // Silence and noise in place of the hook show the user the same texts, so only the cause tells
    // them apart: TimedOut against Unexpected. A missing and a taken port likewise share their
    // texts and differ as NoDevice and PortInUse. The last two rows show that a hook byte ahead of
    // a record's reply or of the flash report is taken as the module's answer, which is why they
    // expect no cause.
    std::vector<Row> rows = {
        {.name = "SerNoHook",
         .link = Link::Serial,
         .faults = {"test:silence"},
         .failingStep = STEP_LINK,
         .failure = {"Bootloader hook not received...",
                     "Bootloader hook -> Bootloader hook not received...",
                     "Bootloader hook wait error", "Bootloader hook not received..."},
         .cause = CauseKind::TimedOut},
        {.name = "SerNoiseInsteadOfHook",
         .link = Link::Serial,
         .faults = {"test:noise"},
         .failingStep = STEP_LINK,
         .failure = {"Bootloader hook not received...",
                     "Bootloader hook -> Bootloader hook not received...",
                     "Bootloader hook wait error", "Bootloader hook not received..."},
         .cause = CauseKind::Unexpected},
        {.name = "SerHookPortMissing",
         .link = Link::Serial,
         .setup = Setup::NoComDevice,
         .failingStep = STEP_LINK,
         .failure = {"Can not open COM port...", "Bootloader hook -> " + port,
                     "Bootloader hook wait error", port},
         .cause = CauseKind::NoDevice},
        {.name = "SerHookPortTaken",
         .link = Link::Serial,
         .setup = Setup::TakePortAtStatus,
         .failingStep = STEP_LINK,
         .failure = {"Can not open COM port...", "Bootloader hook -> " + port,
                     "Bootloader hook wait error", port},
         .status = "Wait for bootloader hook...",
         .cause = CauseKind::PortInUse},
        {.name = "SerEraseNotWritten",
         .link = Link::Serial,
         .faults = {"erase:nak:W"},
         .failingStep = STEP_ERASE,
         .failure = UnknownErase()},
        {.name = "SerErasePortTaken",
         .link = Link::Serial,
         .setup = Setup::TakePortAtStatus,
         .failingStep = STEP_ERASE,
         .failure = Erase(port),
         .status = "Flash buffer erase...",
         .cause = CauseKind::PortInUse},
        {.name = "SerRecordBusy",
         .link = Link::Serial,
         .faults = {"1:nak:N"},
         .failingStep = STEP_SEND,
         .failure = UnknownSending(false)},
        {.name = "SerRecordPortTaken",
         .link = Link::Serial,
         .setup = Setup::TakePortAtStatus,
         .failingStep = STEP_SEND,
         .failure = Sending("Firmware sending -> " + port, port, false),
         .status = "Send firmware...",
         .cause = CauseKind::PortInUse},
        {.name = "SerFlashPortTaken",
         .link = Link::Serial,
         .setup = Setup::TakePortAtStatus,
         .failingStep = STEP_FLASH,
         .failure = Flashing(port),
         .status = "Flash firmware...",
         .cause = CauseKind::PortInUse},
        // Hook bytes are skipped only while the header's reply is awaited.
        {.name = "SerEraseOnlyHooks",
         .link = Link::Serial,
         .faults = {"erase:hook-first:1000", "erase:silence"},
         .failingStep = STEP_ERASE,
         .failure =
             Erase("No response from module", "No response from module during flash buffer erase"),
         .cause = CauseKind::TimedOut},
        {.name = "SerHookBeforeARecordsReply",
         .link = Link::Serial,
         .faults = {"1:hook-first"},
         .failingStep = STEP_SEND,
         .failure = UnknownSending(false)},
        {.name = "SerHookBeforeTheFlashReport",
         .link = Link::Serial,
         .faults = {"flash:hook-first"},
         .failingStep = STEP_FLASH,
         .failure = Flashing("Firmware has not been flashed")},
    };
    const std::vector<Row> common = CommonRows(Link::Serial);
    rows.insert(rows.end(), common.begin(), common.end());
    return rows;
}

// The name function makes a row readable and selectable, as in
// Network/UploadFailureTest.ReportsTheStepFailureExactly/NetBroadcast. GoogleTest accepts only
// letters, digits and underscores in such names, so a row's `name` must keep to these.
INSTANTIATE_TEST_SUITE_P(Network, UploadFailureTest, testing::ValuesIn(NetworkRows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Serial, UploadFailureTest, testing::ValuesIn(SerialRows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

class UploadSuccessTest : public testing::TestWithParam<Link> {};

TEST_P(UploadSuccessTest, EveryStepDoneAndTheModuleHoldsTheFilesData) {
    Bench bench(GetParam(), {});
    EXPECT_EQ(bench.Run().result, 0) << bench.host.PanelText();
    EXPECT_EQ(bench.host.Trace(), test::SuccessfulRunTrace(GetParam(), kRecordsAfterHeader));
    // The trace only proves what the host was told. This compares the bytes the module ended up
    // with to the image made from the same file text, so data lost or misplaced on the way would
    // show here.
    EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(kFileText));
    ASSERT_EQ(bench.host.Outcomes().size(), 1u);
    EXPECT_TRUE(bench.host.Outcomes()[0].succeeded);
    EXPECT_FALSE(bench.host.Outcomes()[0].failedStep.has_value());
}

TEST_P(UploadSuccessTest, ASecondRunStartsAfterOneEmptyLine) {
    Bench bench(GetParam(), {});
    // ASSERT, because the second run's trace means nothing if the first one failed.
    ASSERT_EQ(bench.Run().result, 0) << bench.host.PanelText();
    // Empties the trace but not the panel, so the trace check below sees the second run alone
    // while the panel checks see the join between both.
    bench.host.ClearTrace();
    bench.Restart();
    ASSERT_EQ(bench.Run().result, 0) << bench.host.PanelText();
    std::vector<std::string> expected = test::SuccessfulRunTrace(GetParam(), kRecordsAfterHeader);
    // The second run must differ from a first one by this single entry, which comes right after
    // the trace's first operation.
    expected.insert(expected.begin() + 1, "endline");
    EXPECT_EQ(bench.host.Trace(), expected);
    // The first line break ends the last line of the old run and the second one is the empty line.
    // Another empty line, or none, would break the match.
    EXPECT_NE(bench.host.PanelText().find("Firmware loading succeed\r\n\r\nStart loading firmware"),
              std::string::npos);
    // The counterpart for the first run: nothing was on the panel before it, so no empty line may
    // be put in front.
    EXPECT_TRUE(bench.host.PanelText().starts_with("Start loading firmware\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Links, UploadSuccessTest, testing::Values(Link::Network, Link::Serial),
                         [](const testing::TestParamInfo<Link>& info) {
                             return std::string(info.param == Link::Network ? "Network" : "Serial");
                         });

// The bootloader's hook, sent before it read the answer, can reach the port opened for the
// header: it is no reply, and the header's reply that follows it counts.
TEST(UploadHookInFlightTest, HookBytesBeforeTheHeadersReplyAreSkipped) {
    // Covers the fault with and without a repeat count, so that skipping is shown to work for
    // several hooks and not just for one.
    for (const char* fault : {"erase:hook-first", "erase:hook-first:5"}) {
        SCOPED_TRACE(fault);
        // Built anew in each pass, so the second fault meets a module with nothing flashed yet and
        // a host with an empty trace.
        Bench bench(Link::Serial, {fault});
        EXPECT_EQ(bench.Run().result, 0) << bench.host.PanelText();
        // The trace is that of an ordinary run: skipped hook bytes must leave no log line or other
        // sign for the user.
        EXPECT_EQ(bench.host.Trace(), test::SuccessfulRunTrace(Link::Serial, kRecordsAfterHeader));
        EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(kFileText));
    }
}

// Hook bytes that keep coming do not lengthen the wait for the header's reply.
TEST(UploadHookInFlightTest, EndlessHooksEndTheEraseAtItsTimeOut) {
    Bench bench(Link::Serial, {"erase:hook-first:1000", "erase:silence"}); // 20 s of hooks
    // Both start at the clock's epoch, so a status that never appears cannot pass unnoticed:
    // without `failed` the difference is negative or zero and misses the lower bound, and without
    // `erasing` alone it is far above the upper one.
    std::chrono::steady_clock::time_point erasing;
    std::chrono::steady_clock::time_point failed;
    bench.host.onStatus["Flash buffer erase..."] = [&] {
        erasing = std::chrono::steady_clock::now();
    };
    bench.host.onStatus["Flash buffer erase error..."] = [&] {
        failed = std::chrono::steady_clock::now();
    };
    EXPECT_EQ(bench.Run().result, 1);
    ASSERT_EQ(bench.host.Outcomes().size(), 1u);
    // A time-out still counts as a reply value, REPLY_NONE, and is not the same as an absent
    // reply, which means the link was not asked.
    EXPECT_EQ(bench.host.Outcomes()[0].reply, std::optional(REPLY_NONE));
    // The lower bound shows that the hooks did not end the wait early, for instance by being taken
    // for an answer.
    EXPECT_GE(failed - erasing, std::chrono::milliseconds(bench.serial.eraseTimeoutMs));
    // With 1000 hooks spread over 20 s, a wait that restarted at each hook would last far beyond 2
    // s, while the 300 ms time-out leaves ample room for a slow machine.
    EXPECT_LT(failed - erasing, 2s) << "the hooks stretched the time-out";
}

// COM3 comes to stand for another device after the hook (an adapter plugged in): the run
// goes on with the device it started on.
TEST(UploadComPortTest, ARunKeepsItsDeviceWhenTheComNameMovesOn) {
    Bench bench(Link::Serial, {});
    modulesim::SerialModuleConfig config;
    config.hookIntervalMs = 20;
    // A second module on a pseudo-terminal of its own, sending hooks every 20 ms. It is started
    // before the run so that its path already exists when COM3 is moved to it.
    modulesim::SerialModule plugged(config);
    std::string error;
    ASSERT_TRUE(plugged.Start(error)) << error;
    // By the time this status appears the link step is over, so the first module has had its hook
    // answered and the run has settled on its device.
    bench.host.onStatus["Flash buffer erase..."] = [&] { bench.PinCom3(plugged.GetSlavePath()); };
    EXPECT_EQ(bench.Run().result, 0);
    EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(kFileText));
    // Neither a request nor an answer to its hooks may reach the second module. Together with the
    // image check above this shows that every byte went to the first one.
    EXPECT_EQ(plugged.GetRequestCount(), 0u);
    EXPECT_FALSE(plugged.IsHookAnswered());
}

// Terminal programs see the port in use while the run works with it, and free while the
// user reads the outcome.
TEST(UploadComPortTest, TheRunHoldsThePortsLockFileUntilItsOutcomeIsShown) {
    // The run has to create its lock file in this directory. Where the user may not write there,
    // the test is skipped, as a missing lock would say nothing about the code.
    if (::access(kUucpLockDirectory, W_OK) != 0)
        GTEST_SKIP() << kUucpLockDirectory << " cannot be written here";
    // The lock has to be gone after a failure as well as after a success, so both endings are
    // tried.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed run" : "successful run");
        Bench bench(Link::Serial,
                    fails ? std::vector<std::string>{"2:nak:W"} : std::vector<std::string>{});
        const std::string slave = bench.SlavePath();
        // Worked out from the pseudo-terminal behind COM3, not from the COM name, since other
        // programs on the system look for the lock under the device's own name.
        const std::string lock = test::LockFilePath(slave);
        std::vector<std::string> seen;
        // Notes who holds the lock at the moment of the call. If the file is missing or empty the
        // extraction fails, the stream turns false and the entry reads "none". The extraction also
        // skips leading blanks, so a process number padded to a fixed width compares equal to the
        // plain one.
        const auto look = [&](const std::string& when) {
            std::ifstream file(lock);
            std::string pid;
            file >> pid;
            seen.push_back(when + ": " + (file ? pid : "none"));
        };
        // The file check comes before the port is needed for the hook, so this entry shows that
        // the lock is taken at the very start of the run.
        bench.host.onStatus["Check firmware file..."] = [&] { look("check"); };
        bench.host.onStatus["Flash firmware..."] = [&] { look("flash"); };
        // The two endings announce themselves with different texts; the callback has to hang on
        // the one this pass will reach.
        bench.host.onStatus[fails ? "Firmware sending error..." : "Firmware loaded..."] = [&] {
            look("outcome");
        };
        // The result needs no check of its own: a run that ended the other way would not show the
        // expected outcome status, and `seen` would lack its last entry.
        bench.Run();
        // The run takes place in this process, so the lock must carry the test's own process
        // number.
        const std::string self = std::to_string(::getpid());
        std::vector<std::string> expected = {"check: " + self, "flash: " + self, "outcome: none"};
        // The refused record #2 ends the run during sending, so the flash status never appears and
        // its entry is dropped, leaving "check" and "outcome".
        if (fails)
            expected.erase(expected.begin() + 1);
        EXPECT_EQ(seen, expected);
    }
}

// What the host was told of a run that should have succeeded, for the failure message.
std::string Why(const test::RecordingHost& host) {
    if (host.Outcomes().empty())
        return "no outcome";
    // The last outcome is the one that matters when a bench has run more than once.
    const UploadOutcome& outcome = host.Outcomes().back();
    if (!outcome.failedStep)
        return "succeeded";
    // Reached only with a failed step present, so it can be dereferenced. The reply may be absent,
    // as after a failed file check, and then shows as "-".
    return std::string("failed at ") + StepLabel(*outcome.failedStep) + ", reply " +
           (outcome.reply ? ReplyName(*outcome.reply) : "-") + ", cause " +
           CauseKindName(outcome.cause.kind) + " (" + outcome.cause.call + ", errno " +
           std::to_string(outcome.cause.error) + ")";
}

TEST(LargeUploadTest, MoreThan65535DataRecordsArriveWithTheAutomaticCountRecords) {
    Bench bench(Link::Network, {});
    bench.network.recordTimeoutMs = 2000; // room for slow sanitizer builds
    // One data record more than a 16-bit count can hold. The list then has the header as #0, data
    // as #1 to #65535, a count record as #65536, the last data record as #65537, another count as
    // #65538 and the end record as #65539.
    const std::string text = test::MakeFirmwareText(65536);
    bench.host.path = bench.Dir().WriteFile("large.S19", text);
    EXPECT_EQ(bench.Run().result, 0) << Why(bench.host);
    EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(text));
    // The bar counts every record: its range is not cut to 16 bits.
    const std::vector<std::string>& trace = bench.host.Trace();
    // Cut to 16 bits, 65539 would appear as 3 and the position 65538 as 2, so finding the full
    // numbers rules that out.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "range 65539"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "pos 65538"), trace.end());
    const std::vector<modulesim::LoggedRequest> requests = bench.Udp().GetRequests();
    // ASSERT, because the lines below index close to the end of this list. The exact total also
    // shows that no record was sent twice and that flashing took no request of its own.
    ASSERT_EQ(requests.size(), 1u + 65540u); // TEST, then every entry of the list
    // Request 0 is the TEST, so record #n is found at 1 + n. The first count record states FFFF,
    // which is 65535 records.
    EXPECT_EQ(requests[1 + 65536].text, "S503FFFFFE");
    // The count begins again after the first count record, so this one covers just the single data
    // record between them.
    EXPECT_EQ(requests[1 + 65538].text, "S5030001FB");
    EXPECT_EQ(requests[1 + 65539].text, "S70500000000FA");
}

// These keep the protocol's own time-outs, where the waiting is what is being tested.
TEST(UploadRealTimeoutTest, ASilentModuleFailsTheLinkTestAfterOneSecond) {
    Bench bench(Link::Network, {"test:silence"});
    // Default-constructed settings hold the protocol's value; taking it from there puts back what
    // Bench had shortened to 300 ms.
    bench.network.linkTestTimeoutMs = NetworkSettings().linkTestTimeoutMs;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.Run().result, 1);
    // Only a lower bound: a loaded machine may take longer without failing the test, but a
    // shortened default would be caught.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
}

TEST(UploadRealTimeoutTest, ASilentRecordFailsTheSerialSendingAfterOneSecond) {
    Bench bench(Link::Serial, {"2:silence"});
    // Only the record time-out goes back to its default; the hook and erase steps before it keep
    // the bench's values, and the measured time includes them.
    bench.serial.recordTimeoutMs = SerialSettings().recordTimeoutMs;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.Run().result, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1001ms);
    // Confirms that the run ended through the silence of record #2 and not through some other
    // failure that also took over a second.
    EXPECT_NE(bench.host.PanelText().find("No response from module"), std::string::npos);
}

TEST(UploadRealTimeoutTest, NoBootloaderHookFailsAfterTenSeconds) {
    Bench bench(Link::Serial, {"test:silence"});
    // Replaces the 1000 ms set by Bench with the protocol's own wait, so this test really takes
    // more than ten seconds.
    bench.serial.hookTimeoutMs = SerialSettings().hookTimeoutMs;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.Run().result, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10001ms);
}

} // namespace
} // namespace quelvar
