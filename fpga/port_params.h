#pragma once
// The output-port fields of the FPGAs' parameter RAM, owned by fpga_manage:
// port areas (x, y, width, height of ports 0-15), the output area, the port
// link bits, the port records (card count and status byte of each port, kept
// by the card search) and the parameter image in each FPGA's configuration
// flash. Everything works on the mirrors (under their RAM lock) and reaches
// the FPGAs through the bus (fpga_bus).
//
// The base copy (MCU_RAM_ETH_BACK_PARA_func) holds the port geometry without
// the screen offset (block words LED_X, LED_Y): bytes 0-3 output width and
// height, 4-35 ports 0-3, 36-67 ports 4-7, 68-131 ports 8-15, 132-135 output
// x and y.
#include <cstdint>

class fpga_bus;

class port_params {
public:
    static constexpr uint32_t kParaFlashAddress = 0x6C7000;
    static constexpr uint8_t kPorts = 16;
    // Ports whose records follow the link bits (the ports an FPGA drives).
    static constexpr uint8_t kLinkedPorts = 12;

    explicit port_params(fpga_bus &bus);
    port_params(const port_params &) = delete;
    port_params &operator=(const port_params &) = delete;

    // The four field offsets of `port` (0-15; others give port 0's); 0.
    uint8_t get_eth_param_addr(uint8_t port, uint16_t *x, uint16_t *y, uint16_t *w, uint16_t *h);
    // Smallest x and y, largest x + width and y + height over ports 0-11.
    void get_eth_min_x_y(uint8_t fpga, uint16_t *x, uint16_t *y);
    void get_eth_max_border(uint8_t fpga, uint16_t *right, uint16_t *bottom);
    // The output area.
    void get_eth_lcd_x_y(uint8_t fpga, uint16_t *x, uint16_t *y);
    void get_eth_lcd_w_h(uint8_t fpga, uint16_t *w, uint16_t *h);
    // Mode 1: ports 0-11 at 0, 0, 1280 x 512 in the mirror.
    void eth_param_init(uint8_t mode, uint8_t fpga);
    // 1 when the FPGA's RAM equals the mirror in the port areas and the
    // twelve entries at 296-343, else 0.
    uint8_t check_fpga_ram_param(uint8_t fpga);
    // The base copy from the mirror; the mirror's geometry from the base
    // copy and the screen offset.
    void K48_back_mcu_set_net_para(uint8_t fpga);
    void K48_mcu_set_net_para(uint8_t fpga);
    // Link bits from registers 128 and 144 into the RAM (written where they
    // changed); ports that lost their link lose their card records.
    void update_eth_state(uint8_t fpga);

    // --- port records -----------------------------------------------------------
    // Offsets of port p's card count (u16) and status byte in the parameter
    // RAM (ports 0-15; others give port 0's).
    static uint16_t countOffset(uint8_t port);
    static uint16_t statusOffset(uint8_t port);
    // Card count of `port` (0-15) of `fpga`, from the mirror.
    uint16_t port_cards(uint8_t fpga, uint8_t port) const;
    // Card count of a global port 0-23 (0 above), and the 16-bit sum over
    // ports 0-15 of one FPGA.
    uint16_t get_port_card_num(uint8_t globalPort) const;
    uint16_t check_netport_card(uint8_t fpga) const;
    // Ports 0-11 of `fpga` whose bit in `links` is 0 get count 0 and status 0
    // in the mirror and, where that changed them, in the FPGA's RAM at once.
    void clear_unlinked(uint8_t fpga, uint16_t links);
    // Count and status of `port` (0-15) into the mirror, then the FPGA's RAM
    // from the count field to the status field in one write.
    void set_port_record(uint8_t fpga, uint8_t port, uint16_t count, uint8_t status);

    // The parameter save of the control protocol: each FPGA's parameter image
    // into its own configuration flash (sector 1735: marker 0xAA at 0x6C7000,
    // the 1024 bytes from 0x6C7001), read back. FPGA 0's port areas are first
    // taken into the base copy and moved by the screen offset. 1 when both
    // flashes hold their image, else 0.
    uint8_t param_save_flash();
    // One FPGA's parameter image into its configuration flash, read back and
    // compared; then its base copy is taken from the image. 1, or 0 when the
    // flash refused or did not read back what was written (the image and
    // base copy then stay as they were).
    uint8_t param_save_flash(uint8_t fpga);

private:
    // Erases the parameter sector of the FPGA's flash, programs the image and
    // the marker, reads them back: true when the flash holds them.
    bool store_param_image(uint8_t fpga);

    fpga_bus &bus_;
};
