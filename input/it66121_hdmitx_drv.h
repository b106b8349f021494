#pragma once
// Register driver of the SDI path's HDMI transmitter: the register tables
// loaded at bring-up. A table is a list of (register, mask, value) rows read
// in order: mask 0xFF writes the value, mask 1-0xFE is a masked write, mask
// 0 with value 0 waits `register` milliseconds, or ends the table when the
// register is 0 as well.
#include <cstdint>
#include <vector>

class sdi_it66121;
class SourceDelay;

class it66121_hdmitx_drv {
public:
    struct Row {
        uint8_t reg, mask, value;
    };
    // The tables InitHDMITX loads, in their order.
    static const std::vector<Row> &initTable();
    static const std::vector<Row> &defaultVideoTable();
    static const std::vector<Row> &hdmiModeTable();
    static const std::vector<Row> &aviInfoframeTable();
    static const std::vector<Row> &audioInfoframeTable();
    static const std::vector<Row> &channelStatusTable();
    static const std::vector<Row> &spdifTable();

    // The device instance record (bus, 8-bit address, then its options).
    static constexpr uint8_t kInstance[8] = {0, 0x98, 0x40, 0x00, 0x01, 0x00, 0x01, 0x02};

    void attach(sdi_it66121 *io, SourceDelay *delay)
    {
        io_ = io;
        delay_ = delay;
    }
    void setInstance(const uint8_t record[8]);
    // Loads the seven tables; false when a register access failed (the
    // remaining rows are still tried).
    bool InitHDMITX();
    int Switch_HDMITX_Bank(int bank);
    // Runs one table; false when an access failed.
    bool loadTable(const std::vector<Row> &rows);
    uint8_t option() const { return option_; }

private:
    sdi_it66121 *io_ = nullptr;
    SourceDelay *delay_ = nullptr;
    uint8_t instance_[8] = {};
    uint8_t option_ = 0;
};
