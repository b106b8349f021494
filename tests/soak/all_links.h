#pragma once
// The running program with a peer on every link: a stand-in cloud service
// its cloud settings name, an RS-485 peer and the 4G module on
// pseudo-terminals, receiving cards on the simulated board's output ports.
// Also the clients that drive a link with a Script until told to stop, and
// the program's descriptor count and resident memory.
#include "fake_cloud_server.h"
#include "k48_process.h"
#include "pty_pair.h"
#include "tests/e2e/modem4g_e2e.h"
#include "tests/soak/link_traffic.h"
#include "wait_until.h"

#include <QDir>
#include <QString>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace soak {

// Long enough for a slow sanitizer build on a busy machine.
constexpr int kReplyMs = 10000;

// The cloud service's identity for the program (settings and frames).
const std::string kCloudId = "00A1B2C3D4E5F6A7B8C9D0E1";
const cloudwire::Id kCloudIdBytes{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8, 0xC9, 0xD0, 0xE1};

// A running program and its peers. start() gives false (and leaves the
// reason in why()) when the program or a link did not come up.
class AllLinks {
public:
    FakeCloudServer cloud;
    PtyPair rs485, modem;
    K48Process k48;

    bool start()
    {
        if (!cloud.listening() || !rs485.ok() || !modem.ok())
            return fail("a peer could not be set up");
        // Cards on FPGA 0 ports 0 and 3 and on FPGA 1 port 1.
        const std::string barcode = "deviceid:" + kCloudId + " serveraddress:127.0.0.1 serverport:" +
                                    std::to_string(cloud.port()) + "\r";
        if (!k48.writeFile("/sim/board.json", "{\"cards\": [[4, 0, 0, 2], [0, 3]], \"faults\": {}}\n") ||
            !k48.writeFile("/data/configs/cloud_barcode",
                           std::string{char(0xAA), char(barcode.size() >> 8), char(barcode.size() & 0xFF)} + barcode) ||
            !QDir().mkpath(QString::fromStdString(k48.file("/dev"))) || !rs485.linkAs(k48.file("/dev/ttyS2")) ||
            !modem.linkAs(k48.file("/dev/ttyS1")))
            return fail("the root could not be prepared");
        if (!k48.startAndWaitRunning(60000))
            return fail("the program did not start:\n" + k48.output());
        if (!cloud.waitLogins(1, 60000))
            return fail("no login at the cloud service");
        if (!waitUntil([this] { return cardsFound(); }, 90000, 200))
            return fail("the card search did not find the cabled cards");
        return true;
    }
    const std::string &why() const { return why_; }

    // The card search's counts, read by a host from the FPGAs' parameter RAM
    // on port 10002 (which does not count as host activity).
    bool cardsFound()
    {
        return fpgaField(0, 100) == 4 && fpgaField(0, 110) == 2 && fpgaField(1, 102) == 3;
    }
    uint16_t fpgaField(int fpga, uint16_t offset)
    {
        Bytes f{0x00, 0xF0, 0x10, 0xF0, 0, 0, 0, uint8_t(fpga == 1 ? 2 : 0), 0, 0x61};
        e2e::le(f, offset, 4);
        e2e::le(f, 2, 2);
        f.push_back(0);
        f.push_back(0);
        e2e::TcpClient c(k48.port(10002));
        const Bytes a = e2e::answer(c.transact(f, kReplyMs));
        return a.size() == 3 && a[0] == 0 ? uint16_t(a[1] | a[2] << 8) : 0xFFFF;
    }

    // The program's open descriptors and resident memory (kB).
    int openDescriptors() const
    {
        DIR *dir = ::opendir(("/proc/" + std::to_string(k48.pid()) + "/fd").c_str());
        if (!dir)
            return -1;
        int n = 0;
        while (const dirent *e = ::readdir(dir))
            n += e->d_name[0] != '.';
        ::closedir(dir);
        return n;
    }
    long residentKb() const
    {
        std::ifstream status("/proc/" + std::to_string(k48.pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return -1;
    }

private:
    bool fail(const std::string &why)
    {
        why_ = why;
        return false;
    }
    std::string why_;
};

// Runs `script` through `transact` (a reply, or empty when none came) while
// `more()` holds.
template <class Transact>
void drive(Tally &tally, Script &script, Transact transact, const std::function<bool()> &more)
{
    while (more()) {
        const Exchange x = script.next();
        book(tally, x, transact(x.plain));
    }
}

// One TCP client, which connects anew after every `perConnection` requests
// (0: never); before it leaves a connection, no reply may be left over.
inline void driveTcp(Tally &tally, int port, int client, bool cards, const std::function<bool()> &more,
                     int perConnection = 0)
{
    Script script(client, cards);
    do {
        e2e::TcpClient c(port);
        if (!c.ok()) {
            tally.lost("connection refused on " + std::to_string(port));
            return;
        }
        int sent = 0;
        const auto connectionMore = [&] { return (perConnection == 0 || sent++ < perConnection) && more(); };
        drive(tally, script, [&c](const Bytes &plain) {
            c.send(e2e::wire(plain));
            const auto f = c.receiveFrames(1, kReplyMs);
            // A frame with a wrong check byte comes back empty: not an answer.
            return f.empty() ? Bytes{} : f[0].empty() ? Bytes{0xEE} : f[0];
        }, connectionMore);
        if (!c.receiveFrames(1, testtime::window(100)).empty())
            tally.wrong("a reply nobody asked for on " + std::to_string(port));
    } while (more());
}

// One UDP sender with a port of its own.
inline void driveUdp(Tally &tally, int port, int client, bool cards, const std::function<bool()> &more)
{
    e2e::UdpClient u;
    Script script(client, cards);
    drive(tally, script, [&u, port](const Bytes &plain) { return u.transact(port, plain, kReplyMs); }, more);
    Bytes extra;
    if (u.receive(extra, testtime::window(100)))
        tally.wrong("a datagram nobody asked for from " + std::to_string(port) + ": " + hex(extra));
}

// The peer at the far end of a serial line (RS-485 or the 4G module).
inline void driveLine(Tally &tally, PtyPair &pty, int client, const std::function<bool()> &more)
{
    e2e::ModemLine line(pty);
    Script script(client, false);
    drive(tally, script, [&line](const Bytes &plain) {
        line.clearStray();
        return line.transact(plain, kReplyMs);
    }, more);
}

} // namespace soak
