#pragma once

#include "module-sim/Fault.h"
#include "module-sim/ModuleBehaviour.h"
#include "module-sim/ModuleImage.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quelvar::modulesim {

// The bootloader's control bytes on the serial line (ACK and NAK are those of ModuleReply.h).
inline constexpr std::uint8_t kHookByte = 0x07;   // BEL: the bootloader announces itself
inline constexpr std::uint8_t kFrameStart = 0x02; // STX: a record frame begins
inline constexpr std::uint8_t kFrameEnd = 0x03;   // ETX: the record frame ends

// Longest frame kept; the rest of a longer one is dropped and the frame refused ('F').
inline constexpr std::size_t kLongestFrame = 4096;

struct SerialModuleConfig {
    // The hook is sent at once on Start (or after a late fault at `test`), then again this
    // many milliseconds (at least 1) after each one, until it is answered.
    unsigned hookIntervalMs = 100;
    // False: the module starts as if its hook had been answered, so that a test of single
    // exchanges gets no hook bytes on the line.
    bool sendHook = true;
    // When set, a symbolic link to the slave is made there on Start (replacing a symbolic
    // link, never another file) and removed when the line closes (Stop, or vanish).
    std::string linkPath;
    // When set, the image is written there (ModuleImage::ToText) each time the flash
    // delay after an accepted S7 ends, before the report is sent.
    std::string imagePath;
    bool keepRequestLog = true; // GetRequests; off for very long runs
    // 0: bytes cross the line at once, as the pseudo-terminal passes them. Otherwise the
    // module behaves as if its line ran at this many bit/s, 10 bits a byte (8N1) each way:
    // a frame is taken only once its last byte would have arrived, counted from the time
    // its first byte came, and every reply, flash report and hook is written once its last
    // byte would have left, behind whatever the module sent before it.
    unsigned lineRateBaud = 0;
    // The record rules, flash window, flash delay and faults; linkTestRequest is ignored:
    // a serial line has no link test request.
    ModuleConfig module;
    // Called on the module's thread with one line of text for every hook, byte or frame
    // received, reply sent or withheld, flash report and error. Must not call back into
    // the module.
    std::function<void(const std::string& line)> onEvent;
};

// The substitute module's bootloader on a serial line: a pseudo-terminal pair whose slave
// stands for the serial port, served on a thread of its own from Start until Stop,
// destruction, or a vanish fault.
//
// On the line:
//   hook      the bootloader sends 0x07 on Start and every hookIntervalMs until it reads
//             0x06 outside a frame. A frame start (0x02) also ends the hook: the loader is
//             past its hook wait, whether or not its 0x06 came through (IsHookAnswered
//             tells). Faults at `test` apply to the hook.
//   frames    0x02, the record text, 0x03: the text goes to ModuleBehaviour (as a UDP
//             request would, except that "TEST" is just a bad record) once the whole frame
//             has been read, and the reply follows: 0x06, or 0x15 and the reason letter
//             (0x15 alone for a NAK without a letter). A 0x02 inside a frame starts it again.
//   other     bytes outside a frame (a 0x06 once the hook has ended, line noise) are
//             reported and ignored.
//   report    after an accepted S7, the flash report goes out on its own when the flash
//             delay ends: 0x06, or whatever a fault at `flash` makes of it.
//   pace      with a line rate (lineRateBaud), a frame is taken once its bytes' time on
//             the line has passed since its first byte came (the bytes read after it wait
//             their turn), and every write (reply, report, hook) goes out once its bytes'
//             time has passed since it fell due, or since the module's previous write left
//             the line, whichever is later. Stop ends a run in the middle of such a wait.
// A reply or report that falls due while the loader has the port closed waits in the line
// for the next opener, who discards it, as on a real line; late replies and the report wait
// on the module's timer without holding up the frames that follow.
//
// Every member may be called from any thread.
class SerialModule {
public:
    explicit SerialModule(SerialModuleConfig config);
    ~SerialModule(); // stops the module; pending replies and reports are dropped
    SerialModule(const SerialModule&) = delete;
    SerialModule& operator=(const SerialModule&) = delete;

    // Makes a new pseudo-terminal pair (and the link) and starts the thread; the hook
    // starts again. False with the reason in `error` when the pair or the link cannot be
    // made, the hook interval is 0, a fault cannot be carried out on a serial line
    // (FaultUnsupportedReason), or it is running. The module's state (image, record
    // numbers, counts) carries over from an earlier run.
    bool Start(std::string& error);
    // Returns once the thread has ended; closes the line (the loader's descriptors hang up)
    // and removes the link. The module can then be started again, on a new pair.
    void Stop();

    // The module is reset into its bootloader on the same line, as by its reset button:
    // replies and a flash report still due are dropped, and so are the bytes it has not
    // read yet and a frame half read, and the hook is sent again as after Start until it
    // is answered; the image and the counts carry over. Returns once the module's thread has done
    // so. False when the module is not running (stopped, or vanished: that line is gone, Start
    // makes a new one).
    bool Reset();

    bool IsRunning() const;   // false after Stop, and once the module has vanished
    bool HasVanished() const; // a vanish fault closed the line (until the next Start)

    // The slave's path ("/dev/pts/N"), which the loader opens; empty before the first Start.
    // It stays readable after the line has closed, but then leads nowhere.
    std::string GetSlavePath() const;
    const std::string& GetLinkPath() const;

    // Replaces the faults; false, leaving them as they were, when one of them cannot be
    // carried out on a serial line (FaultUnsupportedReason).
    bool SetFaults(std::vector<Fault> faults);

    // The image since the last header, and the one written at the last flash (empty
    // before any).
    ModuleImage GetImage() const;
    ModuleImage GetFlashedImage() const;

    // Frames are counted and logged once read whole, before they are answered. Replies and
    // flash reports are counted when their time has come, once their bytes are on the line
    // (or withheld, or the module has vanished instead); hooks likewise, one per interval.
    std::vector<LoggedRequest> GetRequests() const;
    std::size_t GetRequestCount() const; // counted also without the request log
    std::size_t GetReplyCount() const;
    std::size_t GetFlashReportCount() const;
    std::size_t GetHookCount() const;
    bool IsHookAnswered() const; // a 0x06 came while the hook was being sent

    // Wait until that many frames, replies, flash reports or hooks have been counted, or
    // the hook has been answered; false at the time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForReplies(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForFlashReports(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForHooks(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForHookAnswer(std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quelvar::modulesim
