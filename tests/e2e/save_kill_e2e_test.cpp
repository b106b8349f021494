// The parameter file under kill -9: a host keeps changing the brightness over
// UDP (each change is applied and saved), the program is killed at a random
// moment, and the file it leaves must be a whole parameter file holding one of
// the values sent, which the next start loads as it is. The temporary files of
// saves cut short by a kill are gone after the next start.
#include "k48_process.h"
#include "loopback.h"
#include "wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t kBrightnessOffset = 2176;              // block offset of the brightness word
constexpr size_t kFileBrightness = kBrightnessOffset - 766;  // its offset in the file
const char *const kParaFile = "/data/ram_device_info";

// One single-parameter request (command 0xB0, item 6 brightness), with its
// XOR byte, escaped for the wire.
std::vector<uint8_t> brightnessDatagram(uint16_t value)
{
    std::vector<uint8_t> f = {0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0xB0, 0x31, 0x00, 6, uint8_t(value),
                              uint8_t(value >> 8)};
    uint8_t x = 0;
    for (uint8_t b : f)
        x ^= b;
    f.push_back(x);
    std::vector<uint8_t> wire = {0xA5, 0xA5, 0xA5};
    for (uint8_t b : f) {
        switch (b) {
        case 0xA5: wire.insert(wire.end(), {0xA6, 0x02}); break;
        case 0xA6: wire.insert(wire.end(), {0xA6, 0x01}); break;
        case 0x5A: wire.insert(wire.end(), {0x5B, 0x02}); break;
        case 0x5B: wire.insert(wire.end(), {0x5B, 0x01}); break;
        default: wire.push_back(b); break;
        }
    }
    wire.push_back(0x5A);
    return wire;
}

std::vector<uint8_t> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int fileBrightness(const std::vector<uint8_t> &f)
{
    return f.size() >= kFileBrightness + 2 ? f[kFileBrightness] | (f[kFileBrightness + 1] << 8) : -1;
}

// A whole parameter file: 4096 bytes, the marker, the tail the default table
// leaves (zeros) and a brightness the host sent (or the default 100).
void expectWholeFile(const std::vector<uint8_t> &f, const std::string &when)
{
    ASSERT_EQ(f.size(), 4096u) << when;
    EXPECT_EQ(f[0], 0xAA) << when;
    EXPECT_EQ(f[1], 0xAA) << when;
    for (size_t i = 3330; i < 4096; ++i)
        ASSERT_EQ(f[i], 0) << when << " byte " << i;
    const int b = fileBrightness(f);
    EXPECT_TRUE(b >= 0 && b <= 100) << when << " brightness " << b;
    EXPECT_EQ(f[2116 - 766], 0) << when;  // the black-out word is never set here
}

// Temporary files of saves ("." + name + ".tmp" + six characters) in a folder
// under the root.
std::vector<std::string> saveTemps(const std::string &root, const std::string &folder)
{
    std::vector<std::string> out;
    const QDir dir(QString::fromStdString(root + folder));
    for (const QString &name : dir.entryList({QStringLiteral(".*.tmp??????")}, QDir::Files | QDir::Hidden))
        out.push_back(folder + "/" + name.toStdString());
    return out;
}

// Leftovers as a kill during other saves leaves them, and one file of another
// kind that must stay.
const char *const kPlantedTemps[] = {
    "/data/.ram_device_info.tmpK1LLed",
    "/data/modes/.custom_mode1.tmpK1LLed",
    "/data/configs/.tcpip.ini.tmpK1LLed",
    "/etc/network/.interfaces.tmpK1LLed",
};
const char *const kNotATemp = "/data/configs/notes.tmpK1LLed";

void plantTemps(const std::string &root)
{
    for (const char *p : kPlantedTemps)
        std::ofstream(root + p) << "cut short";
    std::ofstream(root + kNotATemp) << "not one of ours";
}

void expectTempsGone(const std::string &root, const std::vector<std::string> &leftovers, const std::string &when)
{
    for (const std::string &p : leftovers)
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + p))) << p << " " << when;
    if (!leftovers.empty()) {
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(root + kNotATemp))) << when;
    }
}

class Sender {
public:
    explicit Sender(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)), to_(Loopback::address(port)) {}
    ~Sender() { ::close(fd_); }
    void send(uint16_t value)
    {
        const std::vector<uint8_t> d = brightnessDatagram(value);
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof to_);
    }

private:
    int fd_;
    sockaddr_in to_;
};

} // namespace

TEST(SaveKillE2E, AKillDuringSavesLeavesAWholeFileThatLoads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    std::mt19937 rng(12345);

    std::vector<std::string> leftovers;
    for (int round = 0; round < 3; ++round) {
        K48Process k48(root);
        ASSERT_TRUE(k48.startAndWaitRunning(K48Process::kLongStartMs)) << k48.output();
        expectTempsGone(root, leftovers, "at start " + std::to_string(round));
        const std::vector<uint8_t> atStart = readAll(k48.file(kParaFile));
        expectWholeFile(atStart, "after start " + std::to_string(round));
        // A file left by a kill is loaded as it is, not replaced by the defaults.
        EXPECT_EQ(k48.output().find("use the default para"), std::string::npos) << k48.output();

        // Changes arrive faster than the saves; the values step through 1..99
        // so that every save differs from the previous one.
        Sender host(k48.port(5008));
        std::atomic<bool> sending{true};
        std::thread feeder([&host, &sending] {
            for (uint16_t i = 0; sending; ++i) {
                host.send(uint16_t(1 + i % 99));
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        // Wait until saves are happening, then kill at a random moment.
        const bool saving = waitUntil(
            [&] {
                const int b = fileBrightness(readAll(k48.file(kParaFile)));
                return b >= 1 && b <= 99 && b != fileBrightness(atStart);
            },
            10000, 25);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(rng)));
        k48.kill();
        sending = false;
        feeder.join();
        ASSERT_TRUE(saving) << "no save seen in round " << round << "\n" << k48.output();

        const std::vector<uint8_t> left = readAll(k48.file(kParaFile));
        expectWholeFile(left, "after kill " + std::to_string(round));
        const int b = fileBrightness(left);
        EXPECT_TRUE(b >= 1 && b <= 99) << b;

        // What the kill left, and what kills during other saves would leave.
        leftovers = saveTemps(root, "/data");
        plantTemps(root);
        leftovers.insert(leftovers.end(), std::begin(kPlantedTemps), std::end(kPlantedTemps));
    }

    // The last file is what a further start loads: its brightness is kept.
    const int lastSaved = fileBrightness(readAll(root + kParaFile));
    K48Process k48(root);
    ASSERT_TRUE(k48.startAndWaitRunning(K48Process::kLongStartMs)) << k48.output();
    expectTempsGone(root, leftovers, "at the last start");
    EXPECT_EQ(k48.output().find("use the default para"), std::string::npos) << k48.output();
    EXPECT_EQ(fileBrightness(readAll(k48.file(kParaFile))), lastSaved);
}
