// SHA-256 from the system's library, and the digest of a file read in pieces.

#include "platform/Sha256.h"

#include "firmware/FileDigest.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

std::string Hex(const Sha256::Digest& digest) {
    std::string text;
    for (const std::uint8_t byte : digest) {
        // Two digits and the terminating zero. The width in the format keeps leading zeroes: byte
        // 0x0a gives "0a", not "a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// The digest of `pieces` added one after the other.
std::string DigestOf(const std::vector<std::string>& pieces) {
    Sha256 sha;
    for (const std::string& piece : pieces)
        EXPECT_TRUE(sha.Add(piece.data(), piece.size()));
    const std::optional<Sha256::Digest> digest = sha.Finish();
    return digest ? Hex(*digest) : "none";
}

TEST(Sha256Test, GivesTheStandardsDigestsHoweverTheInputIsCut) {
    // FIPS 180-2's examples.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1'000'000, 'a');
    EXPECT_EQ(DigestOf({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DigestOf({"abc"}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string twoBlockDigest =
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    EXPECT_EQ(DigestOf({twoBlocks}), twoBlockDigest);
    // Both ends are included, so the first or the last piece is empty too. The text has 56 bytes,
    // which with SHA-256's padding no longer fits one 64-byte block.
    for (std::size_t cut = 0; cut <= twoBlocks.size(); ++cut)
        EXPECT_EQ(DigestOf({twoBlocks.substr(0, cut), "", twoBlocks.substr(cut)}), twoBlockDigest)
            << cut;
    const std::string millionDigest =
        "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    EXPECT_EQ(DigestOf({million}), millionDigest);
    // Cuts around the 64-byte block: 63 bytes leave it one short, the next 65 complete it and fill
    // a second, and the rest starts on a boundary at 128.
    EXPECT_EQ(DigestOf({million.substr(0, 63), million.substr(63, 65), million.substr(128)}),
              millionDigest);
}

class FileDigestTest : public testing::Test {
protected:
    // Removing a path that does not exist is no error, so a test that writes nothing can end here
    // too.
    void TearDown() override { std::filesystem::remove(m_path); }

    std::string Write(const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the path is returned.
        std::ofstream(m_path, std::ios::binary) << content;
        return m_path.string();
    }

    std::filesystem::path m_path =
        std::filesystem::temp_directory_path() /
        ("quelvar-digest-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
};

TEST_F(FileDigestTest, AFileLargerThanOneReadIsHashedWhole) {
    // 2.5 MiB of bytes of every value: read in several pieces, each byte once.
    std::string content(5 * 512 * 1024 + 17, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 1. A piece read twice or out of order therefore changes the digest.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    // Starts at -1, so the 0 below shows that success sets it.
    int error = -1;
    EXPECT_EQ(FileSha256(Write(content), error), DigestOf({content}));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(FileSha256(Write(""), error),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(FileDigestTest, AFileThatCannotBeReadHasNoDigestButTheSystemsError) {
    // Starts at 0, so a non-zero value can only come from the failed call.
    int error = 0;
    EXPECT_EQ(FileSha256(m_path.string() + "-missing", error), std::nullopt);
    EXPECT_NE(error, 0);
}

} // namespace
} // namespace quelvar
