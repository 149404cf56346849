/*
 * Opens a CNG SHA-256 provider and a hash object on it, feeds the hash in parts that fit a 32-bit
 * length, and reads the digest out at the end. The ok flag turns true only when both handles were
 * made, and drops at the first failure or after Finish, which keeps later calls away from the
 * library.
 */
#include "platform/Sha256.h"

#include <limits>
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

namespace quelvar {

namespace {

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

} // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;

    State() {
        ok = Succeeded(
                 ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
             Succeeded(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The hash goes before the provider it was created from; a handle that is still null was never
    // opened.
    ~State() {
        if (hash != nullptr)
            ::BCryptDestroyHash(hash);
        if (algorithm != nullptr)
            ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

bool Sha256::Add(const void* data, std::size_t size) {
    // The call takes a 32-bit length: a larger piece goes in parts.
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (m_state->ok && size > 0) {
        // With a 64-bit size, 5,000,000,000 bytes go as 4,294,967,295 and then 705,032,705.
        const ULONG part = size > std::numeric_limits<ULONG>::max()
                               ? std::numeric_limits<ULONG>::max()
                               : static_cast<ULONG>(size);
        m_state->ok =
            Succeeded(::BCryptHashData(m_state->hash, const_cast<unsigned char*>(bytes), part, 0));
        bytes += part;
        size -= part;
    }
    return m_state->ok;
}

std::optional<Sha256::Digest> Sha256::Finish() {
    Digest digest{};
    if (!m_state->ok || !Succeeded(::BCryptFinishHash(m_state->hash, digest.data(),
                                                      static_cast<ULONG>(digest.size()), 0)))
        return std::nullopt;
    m_state->ok = false; // finished: nothing more can be added
    return digest;
}

} // namespace quelvar
