/*
 * Hashes through one OpenSSL context beside an ok flag that Add and Finish check first, so a
 * single failure leaves no digest.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

namespace quelvar {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Members initialise in declaration order, so the context must stay declared above the flag
    // that uses it.
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

bool Sha256::Add(const void* data, std::size_t size) {
    // An empty piece never reaches the library and leaves the state unchanged.
    if (m_state->ok && size > 0)
        m_state->ok = EVP_DigestUpdate(m_state->context, data, size) == 1;
    return m_state->ok;
}

std::optional<Sha256::Digest> Sha256::Finish() {
    Digest digest{};
    unsigned length = 0;
    if (!m_state->ok || EVP_DigestFinal_ex(m_state->context, digest.data(), &length) != 1 ||
        length != digest.size())
        return std::nullopt;
    m_state->ok = false; // finished: nothing more can be added
    return digest;
}

} // namespace quelvar
