#pragma once
// The 4G module's serial link port: the control link of a serial port (link
// 4, frames of up to 65556 bytes) that also tells the module about new cloud
// settings. Whenever g_reconfig_4g is raised (the raise wakes the thread) the
// port writes the 16-byte reconfiguration frame once; a reply whose own frame
// raised the flag (the module stored new settings itself) clears it instead.
#include "protocol/serial_link_port.h"

#include <atomic>
#include <cstdint>

class ModemLinkPort : public SerialLinkPort {
public:
    static constexpr size_t MAX_FRAME = 65556;

    // `fd`: serial port 1 opened through `modules`, which outlives this
    // object; receiving-card frames go to `cards` (none: they get no answer).
    ModemLinkPort(serial_modules &modules, int fd, CardForwarder *cards = nullptr);
    ~ModemLinkPort() override;

    // Reconfiguration frames written so far.
    uint64_t reconfigurationsSent() const { return reconfigurations_.load(); }

protected:
    bool waitAndServe(int wakeFd) override;
    void frameTaken(bool good) override;

private:
    void sendReconfiguration();

    std::atomic<uint64_t> reconfigurations_{0};
};
