// The RS-485 link's thread while signals keep interrupting it: a line that
// hung up (its other side closed) is looked at again after its pause, so a
// request made once the other side is back is answered.
#include "protocol_fixture.h"
#include "signal_storm.h"
#include "tests/e2e/protocol_e2e_client.h"
#include "wait_until.h"

#include "protocol/uart_inout.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The line's far end: the slave side of the pseudo-terminal whose master the
// link opened, raw, opened and closed as the test says.
class SerialLinkFarEnd {
public:
    explicit SerialLinkFarEnd(int master)
    {
        unsigned int number = 0;
        if (::unlockpt(master) == 0 && ::ioctl(master, TIOCGPTN, &number) == 0)
            name_ = "/dev/pts/" + std::to_string(number);
    }
    ~SerialLinkFarEnd() { close(); }
    bool open()
    {
        fd_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Sends `request` and returns the answers that came within the limit,
    // once one did.
    std::vector<Bytes> ask(const Bytes &request, testtime::Limit limit)
    {
        const Bytes w = e2e::wire(request);
        if (::write(fd_, w.data(), w.size()) != ssize_t(w.size()))
            return {};
        Bytes stream;
        const auto end = limit.deadline();
        while (e2e::frames(stream).empty()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, testtime::left(end).ms()) <= 0)
                break;
            uint8_t buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                stream.insert(stream.end(), buf, buf + n);
        }
        return e2e::frames(stream);
    }

private:
    std::string name_;
    int fd_ = -1;
};

using SerialLinkSignalTest = ProtocolFixture;

TEST_F(SerialLinkSignalTest, ALineThatHungUpIsLookedAtAgainAfterItsPauseWhileSignalsArrive)
{
    // Port 2 stands for a new pseudo-terminal's master side: its other side
    // can close and come back.
    ASSERT_EQ(::symlink("/dev/ptmx", root.file("/dev/ttyS2").c_str()), 0);
    Jx_uart_inout link;
    ASSERT_EQ(link.usart1_init(Jx_uart_inout::kPort, 115200), 0u);
    ASSERT_TRUE(link.running());
    SerialLinkFarEnd far(link.link()->boundPort());
    ASSERT_TRUE(far.open());
    // 0x61 of the fixed byte at 0x600002 answers 00 09.
    const Bytes request = ramRequest(0x61, 0x600002, 1);
    const Bytes answer{0, 0x09};
    std::vector<Bytes> got = far.ask(request, 5000);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(e2e::answer(got[0]), answer);

    const pid_t thread = SignalStorm::threadNamed(::getpid(), "receive_thread");
    ASSERT_GT(thread, 0);
    SignalStorm storm(::getpid(), thread);
    // The far side goes (the link finds its line hung up) and comes back.
    far.close();
    const uint64_t before = storm.taken();
    EXPECT_TRUE(waitUntil([&] { return storm.taken() > before + 20; }, 5000, 1));
    ASSERT_TRUE(far.open());
    got = far.ask(request, 5000);
    storm.stop();
    EXPECT_GT(storm.taken(), 0u);
    ASSERT_EQ(got.size(), 1u) << "no answer after " << storm.taken() << " signals";
    EXPECT_EQ(e2e::answer(got[0]), answer);
}

} // namespace
