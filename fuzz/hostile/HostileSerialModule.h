#pragma once

#include "hostile/ModuleScript.h"
#include "hostile/MoveQueue.h"
#include "module-sim/ModuleThread.h"
#include "module-sim/PseudoTerminal.h"

#include <filesystem>
#include <string>

namespace quelvar::hostile {

// The far end of a serial line, on a pseudo-terminal, that writes what its script says
// on its own thread: at every open of the port and after every frame it reads, the hook,
// replies or noise, at once or later, in one piece or byte by byte; it may close the line
// for good, as an unplugged adapter.
//
// The loader reaches the line through a symbolic link: once the module has vanished, the
// link is gone with it, so that a later open fails as it would for an unplugged adapter
// instead of reaching a pseudo-terminal that some other program has been given the same
// number for.
class HostileSerialModule {
public:
    // `linkPath` is where the line is linked from, the device the loader opens.
    HostileSerialModule(ModuleScript& script, std::filesystem::path linkPath)
        : m_script(script), m_linkPath(std::move(linkPath)) {}
    ~HostileSerialModule() { Stop(); }
    HostileSerialModule(const HostileSerialModule&) = delete;
    HostileSerialModule& operator=(const HostileSerialModule&) = delete;

    // Makes the line and its link and starts the thread. False with the reason in `error`.
    bool Start(std::string& error);
    // Ends the thread, closes the line and removes the link.
    void Stop();

private:
    void Serve();
    void TakeOpens();
    void ReadLine();
    void Carry(const Move& move);
    void Vanish();

    ModuleScript& m_script;
    std::filesystem::path m_linkPath;
    modulesim::ModuleThread m_thread;
    // The module's thread's own while it runs.
    modulesim::PseudoTerminal m_line;
    bool m_portOpen = false; // since the last open, until the line reports nobody has it
    bool m_inFrame = false;
    MoveQueue m_queue;
};

} // namespace quelvar::hostile
