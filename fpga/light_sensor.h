#pragma once
// Reading the light sensor of the multi-function card for the automatic
// brightness. The card sits on the first port whose card status byte is not
// 0 (FPGA 0 before FPGA 1, ports in order); its group is 1-8 (four ports a
// group, FPGA 1 from 5) and its RAM address 0x4000, 0x5000, 0x6000 or 0x7000
// by the port's place in the group. A read sends the 19-byte request and
// waits, pass by pass, up to 35 ticks for the card's 0x61 answer (the FPGA
// thread's receive poll keeps it).
#include <cstdint>

class fpga_bus;
class port_exchange;

class light_sensor {
public:
    static constexpr uint32_t kAnswerTicks = 35;
    enum class Read { Waiting, Done, Failed };

    // The bus (the port records in the mirrors, the failure count) and the
    // packets' way to the ports.
    light_sensor(fpga_bus &bus, port_exchange &exchange);

    // False when no port reports the card.
    bool locate(uint8_t &group, uint16_t &address) const;
    // Sends the read request to the card found by locate().
    void start(uint8_t group, uint16_t address);
    bool reading() const { return reading_; }
    // Done (the 128 data bytes in `data`) once a good answer came; Failed
    // after the time-out or on any other answer (counted in controller
    // register 85 of FPGA 0); Waiting before.
    Read step(uint8_t data[128]);

private:
    fpga_bus &bus_;
    port_exchange &exchange_;
    bool reading_ = false;
    uint32_t stamp_ = 0;
};
