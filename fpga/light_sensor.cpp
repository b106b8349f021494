#include "fpga/light_sensor.h"

#include "core/global.h"
#include "core/utils.h"
#include "fpga/card_engine.h"
#include "fpga/card_packets.h"
#include "fpga/fpga_manage.h"
#include "fpga/port_exchange.h"

#include <cstring>
#include <mutex>

light_sensor::light_sensor(fpga_manage &engine, card_engine &cards) : engine_(engine), cards_(cards) {}

bool light_sensor::locate(uint8_t &group, uint16_t &address) const
{
    for (uint8_t f = 0; f < 2; ++f) {
        const fpga_mirrors::Para mirror = engine_.mirrors().para(f);
        for (uint8_t port = 0; port < card_engine::kPorts; ++port) {
            if (mirror[card_engine::statusOffset(port)] != 0) {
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
    const uint8_t port = static_cast<uint8_t>(4 * ((group - 1) % 4) + (address - 0x4000) / 0x1000);
    port_exchange &ports = cards_.exchange();
    ports.clear_card_reply();
    ports.Send_to_port(packet, card_packets::kSensorReadLength, port, fpga);
    reading_ = true;
    stamp_ = G_timeTicks.load();
}

light_sensor::Read light_sensor::step(uint8_t data[128])
{
    if (!reading_)
        return Read::Failed;
    port_exchange::CardReply reply;
    if (cards_.exchange().take_card_reply(reply)) {
        reading_ = false;
        // Status 0 first, then the 128 data bytes.
        if (reply.cmd == 0x61 && reply.length >= 129 && reply.data[0] == 0) {
            std::memcpy(data, reply.data + 1, 128);
            return Read::Done;
        }
        engine_.write_to_register(85, 0xFF, static_cast<uint8_t>(engine_.reg(0, 85) + 1), 0);
        return Read::Failed;
    }
    if (Utils::getTimeSpace(stamp_) > kAnswerTicks) {
        reading_ = false;
        return Read::Failed;
    }
    return Read::Waiting;
}
