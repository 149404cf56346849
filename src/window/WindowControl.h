#pragma once

namespace quelvar {

// The main window's inputs and buttons that a run takes from the user.
enum class WindowControl { Browse, Upload, About, Quit, FilePath, IpAddress, Mode, ComPorts };

// The order in which locking the window disables them and unlocking enables them again.
inline constexpr WindowControl kLockedControls[] = {
    WindowControl::Browse, WindowControl::Upload,   WindowControl::About,
    WindowControl::Quit,   WindowControl::FilePath, WindowControl::IpAddress,
    WindowControl::Mode,   WindowControl::ComPorts};

// The mode list's entries: its first is the network, any other the serial bootloader.
inline constexpr int kNetworkMode = 0;
inline constexpr int kSerialMode = 1;

// How the user can ask the window to end.
enum class WindowEnding { QuitButton, CloseCommand, Escape };

} // namespace quelvar
