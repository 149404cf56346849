// The system's texts for error numbers, as hints and logs show them.

#include "platform/SystemError.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quelvar {
namespace {

// The numbers our own code reports where the system gives none: each must have a text of
// its own on this system, not a placeholder.
const int kOwnNumbers[] = {
    SystemErrors::kInvalidArgument, SystemErrors::kMessageTooLong, SystemErrors::kIsFolder,
    SystemErrors::kOutOfMemory,     SystemErrors::kFileTooLarge,   SystemErrors::kNoDevice,
    SystemErrors::kFileChanged,
};

// One line of printable ASCII that a hint can carry in its middle: no line end, no
// closing period.
void ExpectHintText(const std::string& text) {
    ASSERT_FALSE(text.empty());
    for (const char c : text)
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << static_cast<int>(c) << " in " << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
}

TEST(ErrorTextTest, OurOwnNumbersHaveTheirOwnTextsOnOneLineOfAscii) {
    std::vector<std::string> texts;
    for (const int number : kOwnNumbers) {
        SCOPED_TRACE(number);
        const std::string text = ErrorText(number);
        ExpectHintText(text);
        EXPECT_EQ(text.find("nknown"), std::string::npos) << text;
        for (const std::string& other : texts)
            EXPECT_NE(text, other);
        texts.push_back(text);
    }
}

TEST(ErrorTextTest, ANumberTheSystemDoesNotKnowStillGetsAText) {
    ExpectHintText(ErrorText(0x7FFF1234));
}

// The runs report from their worker threads, while the window's thread may report too.
TEST(ErrorTextTest, ThreadsAskingAtOnceEachGetTheirOwnText) {
    std::vector<std::string> expected;
    for (const int number : kOwnNumbers)
        expected.push_back(ErrorText(number));
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                const std::size_t i = (t + static_cast<std::size_t>(round)) % expected.size();
                if (ErrorText(kOwnNumbers[i]) != expected[i])
                    ++mismatches[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

} // namespace
} // namespace quelvar
