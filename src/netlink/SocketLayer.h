#pragma once

namespace quelvar {

// True when this process can create the UDP sockets the network link needs; false when
// the system refuses (no descriptors left, sockets forbidden to the process).
bool SocketLayerUsable();

} // namespace quelvar
