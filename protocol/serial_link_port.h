#pragma once
// One serial control link and its thread: a port of a serial_modules, a frame
// collector (frames of up to 65555 bytes from start to end byte; longer ones
// are dropped), the link's codec and dispatcher. Every frame of a read is
// handled in turn and answered on the port; a handler without answer leaves
// the line silent. Good frames and every send mark
// host activity (pc_cmd_valid, pc_cmd_time). The thread waits in poll on the
// port and on the event descriptor that brings pass-through answers and
// stop(). The line is one peer: its next frame ends a wait for the cards'
// answer, which is then dropped should it still come.
#include "protocol/frame_collector.h"
#include "protocol/link_port_thread.h"

#include <string>
#include <vector>

class serial_modules;

class SerialLinkPort : public LinkPortThread {
public:
    // The largest frame the link collects by default, start and end byte
    // included.
    static constexpr size_t MAX_FRAME = 65555;
    // Bytes taken from the port per read.
    static size_t readSize();

    // `fd`: a port opened through `modules`, which outlives this object;
    // frames longer than `maxFrame` wire bytes are dropped.
    SerialLinkPort(std::string name, const char *banner, const LinkOptions &options, serial_modules &modules, int fd,
                   size_t maxFrame = MAX_FRAME);
    ~SerialLinkPort() override;

    // The port's descriptor.
    int boundPort() const override { return fd_; }
    // Frames dropped because they grew past the bound.
    size_t overlongDropped() const { return overlong_.load(); }

protected:
    bool waitAndServe(int wakeFd) override;
    void sendTo(const uint8_t *data, size_t len, const LinkPeer &peer) override;
    void frameTaken(bool good) override;

private:
    void readPort();

    serial_modules &modules_;
    int fd_;
    FrameCollector collector_;
    std::vector<uint8_t> readBuffer_;
    bool hungUp_ = false;
    std::atomic<size_t> overlong_{0};
};
