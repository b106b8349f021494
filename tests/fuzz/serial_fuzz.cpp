// Fuzz target of the two serial control links: the RS-485 link (frames of up
// to 65555 wire bytes) and the 4G module's link (65556). The input builds the
// byte stream a peer sends on the line; it is written to a pipe that stands
// for the port, and the link's own read pass takes it from there: the read
// size, the frame collector with the link's bound, the codec, the dispatcher
// with the link's number and the link's reaction to every frame. The ports
// live as long as the process; after each input a start and an end byte
// close whatever frame was left open, so the next input starts afresh.
//
// Input layout: byte 0 bit 0 chooses the 4G link; then operations, each one
// byte followed by its fields:
//   op % 4 == 0  raw bytes: a count byte (n + 1), then n + 1 bytes;
//   op % 4 == 1  a whole frame: u16 length (mod 2048), that many bytes of the
//                unescaped frame; check byte, escaping and end byte are added;
//   op % 4 == 2  a run: a byte value and a u24 count (mod 70000), so that
//                frames around and past the bounds fit in a short input;
//   op % 4 == 3  the end of a write: what was built so far reaches the port.
#include "fuzz_support.h"

#include "cloud/message_deal_4g.h"
#include "cloud/modem_link_port.h"
#include "core/global.h"
#include "protocol/message_deal.h"
#include "protocol/serial_link_port.h"
#include "protocol/serial_modules.h"
#include "protocol/uart_inout.h"

#include <fcntl.h>
#include <memory>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A link port whose read passes the harness runs on its own thread.
template <class Port> class Pumped : public Port {
public:
    using Port::Port;
    void pass(int wakeFd) { this->waitAndServe(wakeFd); }
};

// A port over a pipe: the harness writes the line's bytes into one end.
template <class Port> struct Line {
    int fds[2] = {-1, -1};
    std::unique_ptr<Pumped<Port>> port;
    template <class... Args> explicit Line(serial_modules &modules, Args &&...args)
    {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            std::abort();
        port.reset(new Pumped<Port>(std::forward<Args>(args)..., modules, fds[0]));
    }
};

struct World {
    int wake = -1;
    // The ports are not in the set of opened ports: answers are refused by
    // the port layer and nothing leaves the process.
    serial_modules modules;
    std::unique_ptr<Line<SerialLinkPort>> rs485;
    std::unique_ptr<Line<ModemLinkPort>> modem;
    World()
    {
        fuzz::processRoot("serial_fuzz");
        fuzz::controllerModel();
        message_deal::text_command_set = &message_deal_4g::create;
        // Never raised: the port's poll looks at it and finds nothing.
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0)
            std::abort();
        rs485.reset(new Line<SerialLinkPort>(modules, "receive_thread", "Jx_uart_inout", Jx_uart_inout::kLinkOptions));
        modem.reset(new Line<ModemLinkPort>(modules));
    }
};

World &world()
{
    static World *w = new World;
    return *w;
}

// Bytes the port has not read yet.
int pending(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// Writes `bytes` into the port's pipe in pieces the pipe holds and lets the
// port read each piece up.
template <class Port> void deliver(Port &port, int writeEnd, int readEnd, int wake, const std::vector<uint8_t> &bytes)
{
    constexpr size_t kPiece = 32768;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        if (::write(writeEnd, bytes.data() + at, n) != ssize_t(n))
            std::abort();
        while (pending(readEnd) > 0)
            port.pass(wake);
    }
}

// The stream the input describes, cut where it says.
std::vector<std::vector<uint8_t>> writes(fuzz::Input &in)
{
    constexpr size_t kStreamLimit = 1u << 20;
    std::vector<std::vector<uint8_t>> out(1);
    size_t total = 0;
    while (!in.empty() && total < kStreamLimit) {
        const uint8_t op = in.byte();
        std::vector<uint8_t> add;
        switch (op % 4) {
        case 0:
            add = in.bytes(size_t(in.byte()) + 1);
            break;
        case 1:
            add = fuzz::wireFrame(in.bytes(in.u16() % 2048));
            break;
        case 2: {
            const uint8_t value = in.byte();
            add.assign(in.u24() % 70000, value);
            break;
        }
        default:
            out.emplace_back();
            break;
        }
        total += add.size();
        out.back().insert(out.back().end(), add.begin(), add.end());
    }
    return out;
}

template <class Port> void run(Line<Port> &line, int wake, fuzz::Input &in)
{
    for (const auto &w : writes(in))
        deliver(*line.port, line.fds[1], line.fds[0], wake, w);
    // A frame still open is closed (too short to be good), so the next input
    // finds the collector waiting for a start byte.
    deliver(*line.port, line.fds[1], line.fds[0], wake, {0xA5, 0x5A});
}

int fuzzOne(const uint8_t *data, size_t size)
{
    World &w = world();
    if (size < 1)
        return 0;
    fuzz::Input in(data, size);
    if (in.byte() & 1)
        run(*w.modem, w.wake, in);
    else
        run(*w.rs485, w.wake, in);
    g_app_reset_flag = 0;
    g_update_flag = 0;
    message_deal::take_reconfig_4g();
    fuzz::forgetCommands();
    return 0;
}

} // namespace

// The set-up is made before the first input, outside its time limit.
extern const fuzz::Target serialTarget{"serial_fuzz", [] { world(); }, &fuzzOne};
