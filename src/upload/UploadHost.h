#pragma once

#include "firmware/LocalCheck.h"
#include "link/LinkFacts.h"
#include "link/LinkHost.h"

#include <string>

namespace quelvar {

struct UploadOutcome;

// The five steps of an upload, each with its status icon in the window.
enum UploadStep { STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH };

// The three pictures of a step's icon.
enum StepState { STEP_PENDING, STEP_DONE, STEP_FAILED };

// The label under a step's icon: "Link test", "Local check", "Erased", "Received",
// "Flashed".
const char* StepLabel(UploadStep step);

// The order in which locking the window sets the five step icons back to pending, which
// the other front ends repeat when they report the lock. It is not the left-to-right order
// of the icons, where the local check stands second: the lock has an order of its own.
inline constexpr UploadStep kStepsInLockOrder[] = {STEP_LINK, STEP_ERASE, STEP_CHECK, STEP_SEND,
                                                   STEP_FLASH};

// "pending", "done", "failed".
const char* StepStateName(StepState state);

// The icon of a message box.
enum class MessageKind { Error, Information };

// "error", "information".
const char* MessageKindName(MessageKind kind);

// Everything an upload run reads from its front end and reports to it: the window, the
// console, or a test. The run calls these on its worker thread; a front end whose widgets
// live on another thread carries each call out there before returning, in call order.
class IUploadHost : public ILinkHost {
public:
    virtual std::string GetFirmwarePath() = 0;
    // How to read a firmware file that is not an S-record file: a front end that lets the
    // user give a raw binary image's base address says so here.
    virtual FirmwareReadOptions GetFirmwareReadOptions() { return {}; }
    // GetModuleAddress and GetComPortIndex come from ILinkHost.

    // Keeps a second run from starting and the window from closing; every icon pending.
    virtual void LockWindow() = 0;
    virtual void UnlockWindow() = 0;

    virtual void SetStepIcon(UploadStep step, StepState state) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void StartBusyProgress() = 0;
    virtual void StopBusyProgress() = 0; // counted again, range 0..100
    // SetProgressRange and SetProgressPos come from ILinkHost too.

    // Returns once the user has seen it (a front end without a user returns at once).
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageKind kind) = 0;

    // The run's outcome, told once at its end, right after its last log line ("Firmware
    // loading fails" or "Firmware loading succeed"): what lies behind the report, for what
    // a front end adds to it.
    virtual void ReportOutcome(const UploadOutcome& outcome) = 0;

protected:
    ~IUploadHost() = default;
};

} // namespace quelvar
