#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quelvar {

// A SHA-256 digest computed by the system's own cryptographic library (libcrypto on Linux,
// Windows' CNG): fed in pieces, finished once.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds the next `size` bytes. False once the library failed; the digest is then none.
    bool Add(const void* data, std::size_t size);

    // The digest of everything added; none when the library failed. Call once.
    std::optional<Digest> Finish();

private:
    struct State; // what each library keeps
    std::unique_ptr<State> m_state;
};

} // namespace quelvar
