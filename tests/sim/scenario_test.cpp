/*
 * Checks that Scenario builds its board description from /sim/board.json under a K48TestRoot,
 * falling back to built-in defaults when the file is missing or is not a readable JSON object, and
 * dropping bad entries while keeping the rest. Each test writes the file before constructing a
 * Scenario, which reads it at construction. reload() re-reads the file on demand and reports
 * whether anything changed. startWatching() re-reads on its own and calls every listener added
 * with addListener. ReloadWaiter turns those listener calls into a count that a test can wait on.
 */
#include "k48_test_root.h"
#include "sim_test_files.h"
#include "sim/scenario.h"
#include "test_time.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>

using sim::Scenario;

namespace {

// The defaults are as follows. Only input 2 is present, at 1920x1080, 60 Hz, progressive. FPGA 0
// has cards on ports 0 and 1 only, and FPGA 1 has none. eth0_present is 1, there are no scripted
// commands, and the first chip id word is non-zero.
void expectDefaults(const Scenario &s)
{
    for (int i = 0; i < Scenario::kInputs; ++i) {
        const Scenario::InputTiming t = s.input(i);
        if (i == 2) {
            EXPECT_TRUE(t.present);
            EXPECT_EQ(t.width, 1920);
            EXPECT_EQ(t.height, 1080);
            EXPECT_EQ(t.refresh, 60);
            EXPECT_FALSE(t.interlaced);
        } else {
            EXPECT_FALSE(t.present) << "input " << i;
        }
    }
    EXPECT_GT(s.cards(0, 0), 0);
    EXPECT_GT(s.cards(0, 1), 0);
    EXPECT_EQ(s.cards(0, 2), 0);
    EXPECT_EQ(s.cards(1, 0), 0);
    EXPECT_EQ(s.fault("eth0_present"), 1);
    EXPECT_EQ(s.fault("soc_open_fails"), 0);
    EXPECT_TRUE(s.commands().empty());
    EXPECT_NE(s.chipId()[0], 0u);
}

// Counts reloads and lets a test wait for one.
class ReloadWaiter {
public:
    // The listener is added in the constructor body, after every member is initialised. It may run
    // on the watcher's thread, so the count changes only under the mutex.
    explicit ReloadWaiter(Scenario &s) : s_(s)
    {
        id_ = s_.addListener([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            cv_.notify_all();
        });
    }
    // Removing the listener before the members are destroyed stops a late reload from calling into
    // a destroyed object through the captured this.
    ~ReloadWaiter() { s_.removeListener(id_); }
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Gives false if the count has not reached count within the limit. The predicate also
        // covers reloads that happened before the wait began.
        return cv_.wait_for(lock, testtime::Limit(5000).duration(), [&] { return count_ >= count; });
    }

private:
    Scenario &s_;
    int id_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

// Input 4 is listed but marked absent. A command with "exit" 1 comes back with status 256. Chip id
// words may be hex strings or plain numbers.
const char *kFull = R"({
  "inputs": [
    {"input": 0, "width": 3840, "height": 2160, "refresh": 30},
    {"input": 5, "width": 1920, "height": 1080, "refresh": 50, "interlaced": true},
    {"input": 4, "width": 1280, "height": 720, "refresh": 60, "present": false}
  ],
  "cards": [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], [0, 0, 7]],
  "commands": [
    {"prefix": "ifconfig eth0", "status": 0, "output": "eth0 HWaddr 00:11:22:33:44:55\n"},
    {"prefix": "pidof hostapd", "exit": 1}
  ],
  "faults": {"eth0_present": 0, "flash_never_ready": 3},
  "chip_id": ["0x01020304", 1234, "0xFFFFFFFF"]
})";

} // namespace

TEST(Scenario, DefaultsWithoutAFile)
{
    K48TestRoot root;
    Scenario s;
    EXPECT_EQ(s.file(), root.file("/sim/board.json"));
    EXPECT_FALSE(s.loadedFromFile());
    expectDefaults(s);
    // An index outside the inputs or cards gives an absent input or zero. An unknown fault gives
    // its default argument, which is 0 unless one is passed.
    EXPECT_EQ(s.input(-1).present, false);
    EXPECT_EQ(s.input(6).present, false);
    EXPECT_EQ(s.cards(2, 0), 0);
    EXPECT_EQ(s.cards(0, 12), 0);
    EXPECT_EQ(s.fault("no_such_knob"), 0);
    EXPECT_EQ(s.fault("no_such_knob", 7), 7);
}

TEST(Scenario, MalformedFilesGiveDefaultsAndStayInPlace)
{
    // Empty text, truncated JSON, non-JSON, a JSON array instead of an object, and raw binary
    // bytes including a zero.
    const std::string cases[] = {
        "", "{", "not json", "[1, 2, 3]", "{\"inputs\": [", std::string("\xff\xfe\x00\x01", 4),
    };
    for (const auto &text : cases) {
        // A fresh root per case, so no file survives from the case before.
        K48TestRoot root;
        writeFile(root.file("/sim/board.json"), text);
        Scenario s;
        EXPECT_FALSE(s.loadedFromFile()) << text;
        expectDefaults(s);
        // The bad file is left as it was, not rewritten with the defaults.
        EXPECT_EQ(readFile(root.file("/sim/board.json")), text);
    }
}

TEST(Scenario, ReadsEverySection)
{
    K48TestRoot root;
    writeFile(root.file("/sim/board.json"), kFull);
    Scenario s;
    EXPECT_TRUE(s.loadedFromFile());
    EXPECT_TRUE(s.input(0).present);
    EXPECT_EQ(s.input(0).width, 3840);
    EXPECT_EQ(s.input(0).height, 2160);
    EXPECT_EQ(s.input(0).refresh, 30);
    // Once a file has an inputs list, inputs not in it are absent, even input 2, which the
    // defaults have present.
    EXPECT_FALSE(s.input(2).present);  // inputs not listed are absent
    EXPECT_TRUE(s.input(5).interlaced);
    EXPECT_EQ(s.input(5).refresh, 50);
    EXPECT_FALSE(s.input(4).present);
    EXPECT_EQ(s.cards(0, 0), 1);
    EXPECT_EQ(s.cards(0, 11), 12);
    EXPECT_EQ(s.cards(1, 2), 7);
    EXPECT_EQ(s.cards(1, 3), 0);
    auto commands = s.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].prefix, "ifconfig eth0");
    EXPECT_EQ(commands[0].status, 0);
    EXPECT_EQ(commands[0].output, "eth0 HWaddr 00:11:22:33:44:55\n");
    EXPECT_EQ(commands[1].status, 256);
    EXPECT_EQ(s.fault("eth0_present"), 0);
    EXPECT_EQ(s.fault("flash_never_ready"), 3);
    EXPECT_EQ(s.fault("soc_open_fails"), 0);  // default kept
    EXPECT_EQ(s.chipId()[0], 0x01020304u);
    EXPECT_EQ(s.chipId()[1], 1234u);
    EXPECT_EQ(s.chipId()[2], 0xFFFFFFFFu);
}

TEST(Scenario, BadEntriesAreSkipped)
{
    K48TestRoot root;
    // Input 9 is out of range and input 1 has a negative width. Card counts -1, 5000 and "x" are
    // unusable. The first command lacks a prefix and the second has a non-numeric status.
    // eth0_present is a string. The chip id words are too wide for 32 bits, negative, and not hex.
    writeFile(root.file("/sim/board.json"), R"({
      "inputs": [{"input": 9, "width": 640, "height": 480, "refresh": 60},
                 {"input": 1, "width": -5, "height": 480, "refresh": 60},
                 {"input": 3, "width": 640, "height": 480, "refresh": 60}],
      "cards": [[-1, 5000, "x", 2]],
      "commands": [{"status": 1}, {"prefix": "date", "status": "bad"}],
      "faults": {"eth0_present": "yes"},
      "chip_id": ["0x123456789", "-1", "zz"]
    })");
    Scenario s;
    EXPECT_TRUE(s.loadedFromFile());
    EXPECT_FALSE(s.input(1).present);
    EXPECT_TRUE(s.input(3).present);
    // Bad card counts read as 0 but keep their place, so the 2 stays on port 3.
    EXPECT_EQ(s.cards(0, 0), 0);
    EXPECT_EQ(s.cards(0, 1), 0);
    EXPECT_EQ(s.cards(0, 2), 0);
    EXPECT_EQ(s.cards(0, 3), 2);
    ASSERT_EQ(s.commands().size(), 1u);
    EXPECT_EQ(s.commands()[0].prefix, "date");
    // The command with a bad status is kept with status 0, while the one without a prefix is
    // dropped.
    EXPECT_EQ(s.commands()[0].status, 0);
    EXPECT_EQ(s.fault("eth0_present"), 1);
    EXPECT_EQ(s.chipId(), Scenario::defaults().chipId);
}

TEST(Scenario, ReceiverInputsTakeColourHdmi20AndCecFrames)
{
    K48TestRoot root;
    writeFile(root.file("/sim/board.json"), R"({
      "inputs": [{"input": 4, "width": 3840, "height": 2160, "refresh": 60, "colour": "yuv420", "hdmi20": true,
                  "cec": [[64, 70], [64], [64, 70, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15],
                          [64, 300], [79, 131, 0]]},
                 {"input": 5, "width": 1920, "height": 1080, "refresh": 60, "colour": "cmyk"}]
    })");
    Scenario s;
    const Scenario::Data d = s.data();
    // The colour name yuv420 maps to 3.
    EXPECT_EQ(d.receiverInputs[4].colour, 3);
    EXPECT_TRUE(d.receiverInputs[4].hdmi20);
    // Frames of 1 or 17 bytes and bytes above 255 are left out.
    const std::vector<std::vector<uint8_t>> frames{{64, 70}, {79, 131, 0}};
    EXPECT_EQ(d.receiverInputs[4].cec, frames);
    EXPECT_EQ(d.receiverInputs[5].colour, 0) << "an unknown colour is RGB";
    EXPECT_FALSE(d.receiverInputs[5].hdmi20);
    EXPECT_TRUE(d.receiverInputs[5].cec.empty());
}

TEST(Scenario, HdmiInputsTakeTheirFieldsAndRefuseBadOnes)
{
    K48TestRoot root;
    writeFile(root.file("/sim/board.json"), R"({
      "inputs": [{"input": 1, "width": 1920, "height": 1080, "refresh": 24, "dvi": true, "colour": 2,
                  "vic": 32, "3d": 0, "five_volt_only": true},
                 {"input": 2, "width": 1920, "height": 1080, "refresh": 60, "colour": 3},
                 {"input": 3, "width": 1920, "height": 1080, "refresh": 60, "vic": 300},
                 {"input": 4, "width": 3840, "height": 2160, "refresh": 30, "colour": "yuv444"}]
    })");
    Scenario s;
    const Scenario::Data d = s.data();
    const Scenario::InputTiming &in1 = d.inputs[1];
    EXPECT_TRUE(in1.present);
    EXPECT_TRUE(in1.dvi);
    EXPECT_EQ(in1.colour, 2);
    EXPECT_EQ(in1.vic, 32);
    EXPECT_EQ(in1.structure3D, 0);
    EXPECT_TRUE(in1.fiveVoltOnly);
    // A numeric colour of 3 or a vic of 300 discards the whole input entry, so those inputs are
    // absent rather than present with a default.
    EXPECT_FALSE(d.inputs[2].present) << "colour beyond 4:4:4: the entry is left out";
    EXPECT_FALSE(d.inputs[3].present) << "a video code above 255: the entry is left out";
    // Input 4 names its colour; the number range of inputs 0-3 does not apply.
    EXPECT_TRUE(d.inputs[4].present);
    // The name yuv444 maps to 2, a value the numeric range of inputs 0-3 also allows.
    EXPECT_EQ(d.receiverInputs[4].colour, 2);
}

TEST(Scenario, ReloadReportsOnlyChanges)
{
    K48TestRoot root;
    Scenario s;
    // With no file the scenario already holds the defaults, so a reload changes nothing and gives
    // false.
    EXPECT_FALSE(s.reload());
    writeFile(root.file("/sim/board.json"), kFull);
    EXPECT_TRUE(s.reload());
    EXPECT_EQ(s.input(0).width, 3840);
    // Same file, same data, so no change is reported.
    EXPECT_FALSE(s.reload());
    ASSERT_EQ(std::remove(root.file("/sim/board.json").c_str()), 0);
    // Removing the file counts as a change back to the defaults.
    EXPECT_TRUE(s.reload());
    expectDefaults(s);
}

TEST(Scenario, FollowsTheFileWhileRunning)
{
    K48TestRoot root;
    const std::string file = root.file("/sim/board.json");
    Scenario s;
    ReloadWaiter waiter(s);
    // From here on, each change to the file, however it is made, is expected to produce one
    // listener call.
    ASSERT_TRUE(s.startWatching());

    // Written by rename, so the watcher must notice a new file replacing the path.
    replaceFile(file, R"({"inputs": [{"input": 1, "width": 1024, "height": 768, "refresh": 75}]})");
    ASSERT_TRUE(waiter.waitFor(1));
    EXPECT_EQ(s.input(1).width, 1024);
    EXPECT_FALSE(s.input(2).present);

    // The new contents have no inputs section, so the inputs return to the defaults.
    writeFile(file, R"({"cards": [[0], [9]]})");  // written in place
    ASSERT_TRUE(waiter.waitFor(2));
    EXPECT_EQ(s.cards(1, 0), 9);
    EXPECT_TRUE(s.input(2).present);  // inputs back to the defaults

    // Deleting the file is seen as the third change and brings back every default.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    ASSERT_TRUE(waiter.waitFor(3));
    expectDefaults(s);
    s.stopWatching();
    s.stopWatching();  // twice is harmless
}

namespace {

TEST(Scenario, FourGModuleSectionAndItsBadFields)
{
    K48TestRoot root;
    {
        Scenario none;
        EXPECT_FALSE(none.data().modem4g.present) << "no module without the section";
    }
    // The version string is read as hex digit pairs, so 26033001 gives the bytes 26, 03, 30, 01.
    writeFile(root.file("/sim/board.json"), R"({"modem4g": {"version": "26033001", "iccid": "89860012345678901234",
        "imsi": "460001234567890", "imei": "861234567890123", "signal": 21, "online": 1}})");
    Scenario s;
    const Scenario::Modem4g m = s.data().modem4g;
    EXPECT_TRUE(m.present);
    EXPECT_EQ(m.version, (std::array<uint8_t, 4>{{0x26, 0x03, 0x30, 0x01}}));
    EXPECT_EQ(m.iccid, "89860012345678901234");
    EXPECT_EQ(m.imsi, "460001234567890");
    EXPECT_EQ(m.imei, "861234567890123");
    EXPECT_EQ(m.signal, 21);
    EXPECT_EQ(m.online, 1);

    // Too long, not printable, out of range or not a number: the default stays.
    writeFile(root.file("/sim/board.json"), R"({"modem4g": {"version": "2603", "iccid": "898600123456789012345",
        "imsi": "46000\u0001", "signal": 300, "online": "yes"}, "faults": {"eth0_present": 0}})");
    Scenario bad;
    const Scenario::Modem4g d = bad.data().modem4g, fresh{};
    // The section itself is given, so the module counts as present even with every field refused.
    EXPECT_TRUE(d.present);
    EXPECT_EQ(d.version, fresh.version);
    EXPECT_EQ(d.iccid, fresh.iccid);
    EXPECT_EQ(d.imsi, fresh.imsi);
    EXPECT_EQ(d.imei, fresh.imei);
    EXPECT_EQ(d.signal, fresh.signal);
    EXPECT_EQ(d.online, fresh.online);
    EXPECT_EQ(bad.fault("eth0_present"), 0) << "the rest of the file is read";
}

} // namespace
