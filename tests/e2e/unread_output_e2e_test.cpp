// The program's standard output when nobody reads it (a reader that stopped,
// a console that does not take characters): the control links go on
// answering, and once the output is read again a line tells how many lines
// found no room.
#include "k48_process.h"
#include "protocol_e2e_client.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A command no handler takes: port 5005 answers it with the bare header, and
// the program prints a debug line for it.
e2e::Bytes unhandledCommand() { return e2e::wire(e2e::request(0x5F, {})); }

TEST(UnreadOutputE2E, TheControlLinksAnswerWhileNobodyReadsTheProgramsOutput)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    k48.holdOutput(true);

    // Far more lines than the output pipe holds, all on one connection.
    constexpr size_t kFrames = 4000;
    const e2e::Bytes one = unhandledCommand();
    e2e::Bytes many;
    for (size_t i = 0; i < kFrames; ++i)
        many.insert(many.end(), one.begin(), one.end());
    e2e::TcpClient c(k48.port(5005));
    ASSERT_TRUE(c.send(many));
    EXPECT_EQ(c.receiveFrames(kFrames, 60000).size(), kFrames)
        << "the link stopped answering while nobody read the program's output";
    EXPECT_EQ(e2e::answer(c.transact(e2e::ram(0x61, 0x600000, 6))), (e2e::Bytes{0, 6, 3, 9, 9, 8, 8}));

    // Read again: the next line that goes out comes after the count.
    k48.holdOutput(false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool told = false;
    while (!told && std::chrono::steady_clock::now() < end) {
        c.send(one);
        told = k48.waitForOutput("lines dropped (standard output took none)", 200);
    }
    EXPECT_TRUE(told) << k48.output().substr(k48.output().size() > 2000 ? k48.output().size() - 2000 : 0);
    EXPECT_TRUE(k48.running());
}

} // namespace
