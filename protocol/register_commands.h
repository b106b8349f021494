#pragma once
// Controller registers: 0xA0 masked write and 0xA1 read of the register
// image (or of the FPGA registers for frames addressed to the FPGAs), with
// the actions of the action registers.
#include <cstdint>

class RegisterCommands {
public:
    uint32_t write_register(uint8_t *frame, uint32_t length);
    uint32_t read_register(uint8_t *frame, uint32_t length);

private:
    // The action of register `reg` after the masked store: 0 when it has one
    // and it worked, 1 otherwise.
    uint32_t reg_cmd_run(uint8_t reg, uint8_t mask);

    // Register actions, given the mask of the request.
    uint32_t REG_fuction(uint8_t mask);
    uint32_t REG_FLASH_STATUS1_flag(uint8_t mask);
    uint32_t REG_comm_flag(uint8_t mask);
    uint32_t REG_com1_flag(uint8_t mask);
    uint32_t REG_mcu_flag(uint8_t mask);
    uint32_t RegUpdate0E(uint8_t mask);
    uint32_t RegUpdate10(uint8_t mask);
    uint32_t RegUpdate11(uint8_t mask);
    uint8_t write_register_161(uint8_t value);
};
