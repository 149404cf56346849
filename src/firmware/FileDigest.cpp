/*
 * Hashes a file piece by piece through one buffer of 1 MiB, so that memory use does not grow with
 * the file's length, and writes the digest as hexadecimal text.
 */
#include "firmware/FileDigest.h"

#include "firmware/ReadOnlyFile.h"
#include "platform/Sha256.h"

#include <vector>

namespace quelvar {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

std::string LowerHex(const Sha256::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        // The high half of the byte goes first: 0x3A becomes "3a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

} // namespace

std::optional<std::string> FileSha256(const std::string& path, int& error) {
    // Cleared first, because a hashing failure below stores nothing here: the 0 tells it apart
    // from a failed read.
    error = 0;
    ReadOnlyFile file;
    std::size_t length = 0;
    if (!file.Open(path, length, error))
        return std::nullopt;
    Sha256 sha;
    std::vector<char> piece(kPieceSize);
    for (;;) {
        const std::int64_t count = file.Read(piece.data(), piece.size(), error);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        if (!sha.Add(piece.data(), static_cast<std::size_t>(count)))
            return std::nullopt;
    }
    const std::optional<Sha256::Digest> digest = sha.Finish();
    if (!digest)
        return std::nullopt;
    return LowerHex(*digest);
}

} // namespace quelvar
