#pragma once
// FPGA manager: both FPGAs, the output ports and the receiving cards.
// Created once at start-up; its work is not built yet.

class fpga_manage {
public:
    static fpga_manage *pInstance();
    static fpga_manage *p_fpga_manage;

    // Starts the FPGA thread (nothing yet).
    void initialize_start();

private:
    fpga_manage();
};
