/*
 * Finds the multi-function card among the output ports, sends it a sensor read request and polls
 * for the answer without blocking. locate() scans copies of both parameter images. start() turns
 * group and address back into FPGA and port, drops any kept reply and sends. step() is then called
 * each pass until it returns Done or Failed, while reading_ and stamp_ carry the request between
 * calls.
 */
#include "fpga/light_sensor.h"

#include "core/global.h"
#include "core/utils.h"
#include "fpga/card_packets.h"
#include "fpga/fpga_bus.h"
#include "fpga/port_exchange.h"
#include "fpga/port_params.h"

#include <cstring>
#include <mutex>

light_sensor::light_sensor(fpga_bus &bus, port_exchange &exchange) : bus_(bus), exchange_(exchange) {}

bool light_sensor::locate(uint8_t &group, uint16_t &address) const
{
    for (uint8_t f = 0; f < 2; ++f) {
        const fpga_mirrors::Para mirror = bus_.mirrors().para(f);
        for (uint8_t port = 0; port < port_params::kPorts; ++port) {
            if (mirror[port_params::statusOffset(port)] != 0) {
                // For example, FPGA 1 port 6 gives group 4 + 1 + 1 = 6 and address 0x4000 + 0x2000
                // = 0x6000.
                group = static_cast<uint8_t>(4 * f + port / 4 + 1);
                address = static_cast<uint16_t>(0x4000 + 0x1000 * (port & 3));
                return true;
            }
        }
    }
    return false;
}

void light_sensor::start(uint8_t group, uint16_t address)
{
    if (group < 1 || group > 8 || address < 0x4000 || address > 0x7000)
        return;
    uint8_t packet[card_packets::kSensorReadLength];
    card_packets::sensor_read_cmd_create(packet, address);
    const uint8_t fpga = group > 4 ? 1 : 0;
    // The inverse of locate: group 6 with address 0x6000 gives FPGA 1, port 4 * (5 % 4) + 2 = 6.
    const uint8_t port = static_cast<uint8_t>(4 * ((group - 1) % 4) + (address - 0x4000) / 0x1000);
    // Dropping the kept reply first means an earlier card answer cannot be taken for this one.
    exchange_.clear_card_reply();
    exchange_.Send_to_port(packet, card_packets::kSensorReadLength, port, fpga);
    reading_ = true;
    stamp_ = G_timeTicks.load();
}

light_sensor::Read light_sensor::step(uint8_t data[128])
{
    if (!reading_)
        return Read::Failed;
    port_exchange::CardReply reply;
    if (exchange_.take_card_reply(reply)) {
        reading_ = false;
        // Status 0 first, then the 128 data bytes.
        if (reply.cmd == 0x61 && reply.length >= 129 && reply.data[0] == 0) {
            std::memcpy(data, reply.data + 1, 128);
            return Read::Done;
        }
        // Register 85 of FPGA 0 counts failed answers; the uint8_t cast wraps 255 to 0.
        bus_.write_to_register(85, 0xFF, static_cast<uint8_t>(bus_.reg(0, 85) + 1), 0);
        return Read::Failed;
    }
    if (Utils::getTimeSpace(stamp_) > kAnswerTicks) {
        reading_ = false;
        return Read::Failed;
    }
    return Read::Waiting;
}
