// The console's interrupt handler on POSIX, in this process: SIGINT and SIGTERM become a
// cancellation request once, the second of each would end the program as usual, and the
// process's dispositions are as they were once the handler goes.

#include "cli/InterruptHandler.h"

#include <csignal>
#include <gtest/gtest.h>
#include <signal.h>

namespace quelvar::cli {
namespace {

// Where `signal` goes now: SIG_DFL, SIG_IGN or a handler.
void (*Disposition(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

extern "C" void TestsOwnHandler(int) {}

// Keeps the test program's own dispositions of SIGINT and SIGTERM and puts them back.
class InterruptHandlerTest : public testing::Test {
protected:
    InterruptHandlerTest() {
        ::sigaction(SIGINT, nullptr, &m_interrupt);
        ::sigaction(SIGTERM, nullptr, &m_terminate);
    }
    ~InterruptHandlerTest() override {
        ::sigaction(SIGINT, &m_interrupt, nullptr);
        ::sigaction(SIGTERM, &m_terminate, nullptr);
    }

private:
    struct sigaction m_interrupt {};
    struct sigaction m_terminate {};
};

TEST_F(InterruptHandlerTest, EachSignalRequestsOnceThenEndsTheProgramAsUsual) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        CancelRequest request;
        {
            const InterruptHandler handler(request);
            EXPECT_FALSE(request.Requested());
            ASSERT_EQ(std::raise(signal), 0);
            EXPECT_TRUE(request.Requested());
            EXPECT_EQ(Disposition(signal), SIG_DFL) << "a second one ends the program";
        }
        EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
        EXPECT_EQ(Disposition(SIGTERM), SIG_DFL);
    }
}

TEST_F(InterruptHandlerTest, WhatWasThereBeforeComesBackAndIgnoredSignalsStayIgnored) {
    std::signal(SIGINT, TestsOwnHandler);
    std::signal(SIGTERM, SIG_IGN); // as nohup leaves it
    CancelRequest request;
    {
        const InterruptHandler handler(request);
        EXPECT_NE(Disposition(SIGINT), TestsOwnHandler);
        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_FALSE(request.Requested()) << "an ignored signal is not taken";
    }
    EXPECT_EQ(Disposition(SIGINT), TestsOwnHandler);
    EXPECT_EQ(Disposition(SIGTERM), SIG_IGN);
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_FALSE(request.Requested()) << "the handler is gone with its object";
}

} // namespace
} // namespace quelvar::cli
