// Soak: the program driven on every link at once for a while, as in the
// field, and still answering and leaving cleanly afterwards. Meant for the
// ThreadSanitizer build (scripts/test.sh, stage tsan), where it shows races
// between the links' threads, the engines and the GUI thread.
//
// At the same time: TCP clients on both TCP ports (some connecting anew
// again and again) and UDP senders on both UDP ports (reads, writes,
// register commands, frames for the receiving cards), an RS-485 peer and the
// 4G module on their lines, the cloud service logged in and asking, a
// phone's "AT+" datagrams, taps on the touch panel through the pages, and a
// state dump (SIGUSR1) every second. Every reply must answer its own request.
//
// K48_SOAK_SECONDS sets the length (60 by default).
#include "tests/e2e/wifi_e2e.h"
#include "tests/soak/all_links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

int soakSeconds()
{
    const char *v = std::getenv("K48_SOAK_SECONDS");
    const int s = v ? std::atoi(v) : 0;
    return s > 0 ? s : 60;
}

// The end of the run, and the pace of the workers that send now and then.
class Deadline {
public:
    explicit Deadline(int seconds) : end_(Clock::now() + std::chrono::seconds(seconds)) {}
    bool more() const { return Clock::now() < end_; }
    // Lets `ms` pass (less at the end); false once the end has come.
    bool pause(int ms) const { return pauseUntil(Clock::now() + std::chrono::milliseconds(ms)); }
    bool pauseUntil(Clock::time_point t) const
    {
        std::this_thread::sleep_until(std::min(end_, t));
        return more();
    }

private:
    const Clock::time_point end_;
};

// The cloud service asks read-only questions; each answer must carry the
// question's command with bit 15 set, the device identity and the question's
// reserved word, and name the question.
void driveCloud(Tally &tally, FakeCloudServer &cloud, const Deadline &deadline)
{
    const struct {
        uint16_t command;
        const char *name;
    } questions[] = {{0x0021, "queryProperty"}, {0x0022, "queryFirmwareVersion"}, {0x0023, "get4GModuleInfo"}};
    for (uint16_t serial = 1; deadline.pause(50); ++serial) {
        const auto &q = questions[serial % 3];
        const size_t before = cloud.answers().size();
        const std::string body = std::string("{\"name\":\"") + q.name + "\"}";
        if (!cloud.send(cloudwire::frame(q.command, body, kCloudIdBytes, serial)) ||
            !cloud.waitAnswers(before + 1, kReplyMs)) {
            tally.lost(std::string("no answer to ") + q.name);
            continue;
        }
        const cloudwire::Frame a = cloud.answers()[before];
        const std::string start = std::string("{\"name\":\"") + q.name + "\",\"output\":";
        if (a.command() == (q.command | 0x8000) && a.reserved() == serial && a.id() == kCloudIdBytes &&
            a.headerOk() && a.crcOk() && a.body().rfind(start, 0) == 0)
            tally.answered();
        else
            tally.wrong(std::string("answer to ") + q.name + ": " + a.body());
    }
}

// A phone on the access point.
void drivePhone(Tally &tally, const K48Process &k48, const Deadline &deadline)
{
    wifi_e2e::Phone phone(k48);
    const std::pair<std::string, std::string> asks[] = {
        {"AT+GETVER", wifi_e2e::kVersion}, {"AT+CHECKDATA", "OK+CHECKDATA="}, {"AT+VERSION", "ERR"}};
    for (unsigned i = 0; deadline.pause(20); ++i) {
        const auto &ask = asks[i % 3];
        const std::string reply = phone.ask(ask.first, kReplyMs);
        if (reply == "<none>")
            tally.lost("no reply to " + ask.first);
        else if (reply.rfind(ask.second, 0) != 0)
            tally.wrong(ask.first + " -> " + reply);
        else
            tally.answered();
    }
}

// A finger that leaves the start screen for the menu, then goes to the source
// page and back and to the settings page and back, over and over.
void driveTouch(Tally &tally, K48Process &k48, const Deadline &deadline)
{
    const std::pair<int, int> start{400, 300}, taps[] = {{545, 180}, {36, 36}, {545, 360}, {36, 36}};
    for (unsigned i = 0; deadline.pause(400); ++i) {
        const auto &p = i == 0 ? start : taps[(i - 1) % 4];
        if (k48.tap(p.first, p.second))
            tally.answered();
        else
            tally.lost("the touch panel is not open");
    }
}

// A state dump (SIGUSR1) every second, or at once when the last one took
// longer; `pages` gets the page each one shows.
void driveDumps(Tally &tally, K48Process &k48, const Deadline &deadline, std::set<std::string> &pages)
{
    for (auto next = Clock::now() + std::chrono::seconds(1); deadline.pauseUntil(next); next += std::chrono::seconds(1)) {
        std::map<std::string, std::string> dump;
        const bool written = k48.tryStateDump(dump, kReplyMs);
        const auto page = dump.find("core.g_page_focus");
        if (!written || page == dump.end()) {
            tally.lost("no state dump");
            continue;
        }
        pages.insert(page->second);
        tally.answered();
    }
}

// A host changing the brightness, applying the block, and reading what other
// threads keep: the screenshot (taken from the screen), the device page
// (which reloads the cloud settings), the device information with the Wi-Fi
// manager's record, the register status and the 4G module's mirror.
void driveOperator(Tally &tally, int port, const Deadline &deadline)
{
    Bytes report(56, 0);
    report[0] = 0xAA;
    report[55] = 17;
    const Exchange script[] = {
        {e2e::request(0xB0, {0x31, 0, 6, 40, 0}), Bytes{0, 0x31}},
        {e2e::request(0xA0, {11, 0x02, 0, 0x02}), Bytes{0}},
        {e2e::ram(0x61, 0x800000, 16), Bytes{0, 0xAA, 0xAA, 0x20, 0x03, 0xE0, 0x01}, false, 17},
        {e2e::ram(0x61, 0x800080, 64), Bytes{0}, false, 65},
        {e2e::ram(0x61, 0xA0000000, 256), Bytes{0}, false, 257},
        {e2e::request(0xA4, {16}), Bytes{0, 0x10, 0x8D, 1, 1, 0x52, 0x76, 0x27, 0x0B, 1, 2}, false, 394},
        {e2e::ram(0x61, 0x600880, 3), Bytes{0}, false, 4},
        {e2e::request(0xB0, {0x31, 0, 6, 60, 0}), Bytes{0, 0x31}},
        {e2e::ram(0x60, 0xA1000000, uint16_t(report.size()), report), Bytes{0}},
        {e2e::ram(0x61, 0xA1000000, 4), Bytes{0, 0xAA, 0, 0, 0}},
    };
    e2e::TcpClient c(port);
    for (unsigned i = 0; deadline.pause(100); ++i) {
        const Exchange &x = script[i % (sizeof script / sizeof *script)];
        book(tally, x, c.transact(x.plain, kReplyMs));
    }
}

TEST(SoakE2E, EveryLinkAtOnceThenStillAnsweringAndLeavingCleanly)
{
    AllLinks links;
    ASSERT_TRUE(links.start()) << links.why();
    K48Process &k48 = links.k48;
    ASSERT_TRUE(waitUntil([&] { return wifi_e2e::Phone(k48).ask("AT+GETVER", testtime::window(500)) == wifi_e2e::kVersion; }, 60000, 0))
        << "the Wi-Fi service did not come up";

    const int seconds = soakSeconds();
    const Deadline deadline(seconds);
    const auto more = [&deadline] { return deadline.more(); };
    std::vector<std::unique_ptr<Tally>> tallies;
    std::vector<std::thread> workers;
    auto tally = [&tallies](const std::string &name) -> Tally & {
        tallies.push_back(std::make_unique<Tally>(name));
        return *tallies.back();
    };
    int client = 0;
    for (int i = 0; i < 3; ++i) {
        Tally &a = tally("TCP 5005 #" + std::to_string(i)), &b = tally("TCP 10002 #" + std::to_string(i));
        // Some hosts stay connected, others come and go.
        workers.emplace_back(driveTcp, std::ref(a), k48.port(5005), client++, true, more, i * 150);
        workers.emplace_back(driveTcp, std::ref(b), k48.port(10002), client++, false, more, i * 500);
    }
    for (int i = 0; i < 2; ++i) {
        Tally &a = tally("UDP 5008 #" + std::to_string(i)), &b = tally("UDP 10005 #" + std::to_string(i));
        workers.emplace_back(driveUdp, std::ref(a), k48.port(5008), client++, true, more);
        workers.emplace_back(driveUdp, std::ref(b), k48.port(10005), client++, false, more);
    }
    workers.emplace_back(driveLine, std::ref(tally("RS-485")), std::ref(links.rs485), client++, more);
    workers.emplace_back(driveLine, std::ref(tally("4G module")), std::ref(links.modem), client++, more);
    workers.emplace_back(driveOperator, std::ref(tally("TCP operator")), k48.port(5005), std::cref(deadline));
    workers.emplace_back(driveCloud, std::ref(tally("cloud service")), std::ref(links.cloud), std::cref(deadline));
    workers.emplace_back(drivePhone, std::ref(tally("AT+ phone")), std::cref(k48), std::cref(deadline));
    workers.emplace_back(driveTouch, std::ref(tally("touch")), std::ref(k48), std::cref(deadline));
    std::set<std::string> pages;
    workers.emplace_back(driveDumps, std::ref(tally("SIGUSR1 dumps")), std::ref(k48), std::cref(deadline),
                         std::ref(pages));
    for (std::thread &w : workers)
        w.join();

    uint64_t total = 0;
    std::printf("soak of %d s:\n", seconds);
    for (const auto &t : tallies) {
        std::printf("  %s\n", t->line().c_str());
        total += t->answeredCount();
        EXPECT_GT(t->answeredCount(), 0u) << t->name();
        EXPECT_EQ(t->lostCount(), 0u) << t->name() << ": " << t->firstFailure();
        EXPECT_EQ(t->wrongCount(), 0u) << t->name() << ": " << t->firstFailure();
    }
    std::printf("  %llu answered in all, %.0f per second\n", static_cast<unsigned long long>(total),
                double(total) / seconds);
    // The taps moved through the pages: the start screen left for the menu
    // and the pages behind it.
    EXPECT_GE(pages.size(), 3u) << "pages seen: " << pages.size();

    // Still answering, and a clean end on SIGTERM.
    e2e::TcpClient after(k48.port(5005));
    const Exchange x{e2e::ram(0x61, 0x600000, 6), Bytes{0, 0x06, 0x03, 0x09, 0x09, 0x08, 0x08}};
    EXPECT_TRUE(answers(x, after.transact(x.plain, kReplyMs)));
    ASSERT_TRUE(k48.sendSignal(SIGTERM));
    ASSERT_TRUE(k48.waitForExit(30000)) << "still running after SIGTERM";
    EXPECT_EQ(k48.exitCode(), 0) << k48.output();
}

} // namespace
} // namespace soak
