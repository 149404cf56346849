#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelvar {

// The first IPv4 address of one local network interface and its mask, as dotted text.
struct LocalAdapter {
    std::string name;
    std::string address;
    std::string mask;
};

// Every network adapter of this machine, in the system's order, with its first IPv4
// address; loopback is none. Empty when the list cannot be read. On POSIX the interfaces
// that have an IPv4 address, an alias ("eth0:1") being one more address of its interface;
// on Windows the IP Helper's adapters, where one without an address lists 0.0.0.0/0.0.0.0.
std::vector<LocalAdapter> ListLocalAdapters();

// Reads "a.b.c.d" as a 32-bit value, first part in the high byte. Each part is read as
// atoi reads it (leading blanks, a sign, digits; 0 without digits), neither limited to
// 0..255 nor masked; the fourth part is all that follows the third dot.
std::uint32_t ParseDottedAddress(const std::string& text);

// True for "255.255.255.255" and for the directed broadcast address of any adapter
// (its address with every host bit set).
bool IsBroadcastAddress(const std::string& address, const std::vector<LocalAdapter>& adapters);

// The same against this machine's adapters.
bool IsBroadcastAddress(const std::string& address);

} // namespace quelvar
