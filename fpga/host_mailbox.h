#pragma once
// The host mailbox of the FPGA engine, owned by fpga_manage: a command left
// by a host in the MCU_RAM_CMD page (byte 0 0xAA, byte 1 the command, byte 2
// store 0xAA or erase 0x55, bytes 6-7 the data length, data from byte 8)
// sets the clock (1), the on/off table (2) or the brightness record (3). It
// runs on the thread that writes FPGA register 2 with bit 2 set; the tables
// it changes are the screen control's.
#include <cstdint>

class clock_record_run;
class fpga_mirrors;
class screen_control;

class host_mailbox {
public:
    // The mailbox page and the register mirrors, the screen control whose
    // tables the commands change and the operating-time log (told of a new
    // clock).
    host_mailbox(fpga_mirrors &mirrors, screen_control &screen, clock_record_run &recorder);
    host_mailbox(const host_mailbox &) = delete;
    host_mailbox &operator=(const host_mailbox &) = delete;

    // Runs the command in MCU_RAM_CMD (when byte 0 is 0xAA); 1 done, 0
    // refused or nothing to do.
    uint8_t Dealwith_mcu_ram();

private:
    uint8_t setClock(const uint8_t *box, uint32_t n);
    uint8_t onOffTable(const uint8_t *box, uint32_t n);
    uint8_t brightness(const uint8_t *box, uint32_t n);

    fpga_mirrors &mirrors_;
    screen_control &screen_;
    clock_record_run &recorder_;
};
