#pragma once
// Source manager: one thread owns the input board's I2C bus. It brings the
// receivers out of reset, checks the EDID EEPROMs once, sets up the two
// output clock generators (which releases the FPGAs), writes EDIDs on
// request, serves the host's hot-plug and reset requests, selects the audio
// source, restarts the SDI receiver on request, polls the six inputs and
// publishes what they carry.
//
// The request bytes (SourceRequests) are raised by other threads and taken
// here with exchange(0); a request that could not be served is put back.
#include "core/hdminfo.h"
#include "core/source_requests.h"
#include "drivers/drv_i2c.h"
#include "input/clock_generator.h"
#include "input/edid_tables.h"
#include "input/it66121_sys.h"
#include "input/ite6805_sys.h"
#include "input/source_delay.h"
#include "input/vardo_it6602.h"

#include <QMutex>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class vardosource : public SourceRequests {
public:
    static vardosource *pInstance();
    static vardosource *p_vardo_source;

    // Opens the bus, takes the poll mask from the settings, makes the EDID
    // table folder and starts the thread: 0, or 255 when the thread cannot
    // be started.
    int initialize();

    // Multiplexers and devices of the input board (8-bit addresses).
    static constexpr uint8_t kReceiverMux = 0xEE;
    static constexpr uint8_t kEepromMux = 0xE0;
    static constexpr uint8_t kEeprom = 0xA0;
    static constexpr uint8_t kExpander = 0x40;
    // Multiplexer code of input 0..5 (receiver and EEPROM alike).
    static constexpr uint8_t kInputCodes[6] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x10};
    // A pass polls six inputs with a 10 ms pause each; it lasts at least this.
    static constexpr uint32_t kPassUs = 60000;

    // The V-by-One receivers of inputs 4-5.
    ite6805_sys ite6805;
    // The HDMI receivers of inputs 0-3 (one driver object, chip index per call).
    vardo_it6602 it6602;
    it66121_sys it66121;
    uint8_t poll_mask = 255;
    uint8_t audio_code = 0;
    uint8_t wp_bit = 1;
    Drv_I2C0 i2c;
    int i2c_fd = -1;
    uint8_t it6602_state[4] = {0, 0, 0, 0};
    uint8_t sdi_state = 0;
    uint8_t sdi_restart_step = 0;
    uint32_t sdi_restart_tick = 0;
    clock_generator clocks;
    // The start-up's state (init_state, init_tick, reset_req), changed under
    // init_mutex.
    QMutex init_mutex;
    uint32_t init_tick = 0;
    uint8_t init_state = 0;
    uint8_t reset_req[6] = {1, 1, 1, 1, 1, 1};
    // The waits of the thread (tests make them return at once).
    SourceDelay delay;

    // One pass of the thread: a start-up step while init_state is below 5,
    // afterwards the clock, EDID, request, audio and SDI restart steps and
    // the input poll; then it sleeps until the pass's due time.
    void checksourcePass();

    // --- steps of a pass --------------------------------------------------
    void startupStep();
    void edidWriteStep();
    void requestStep();
    void audioStep();
    void sdiRestartStep();
    void sourcecheck();
    void it66121_sdi_enable();
    void update_vid_info_delay();
    // One visit of HDMI receiver i (0-3), selected on the multiplexer.
    void pollReceiver(int i);

    // --- EDIDs ------------------------------------------------------------
    // Prepares edidTable for one input from its setting or its uploaded
    // image; false (and edidTable untouched) when the timing cannot be held.
    bool Set_Custom_HDMI_EDID(int width, int height, int refresh, int input);
    static uint8_t CalcSum4LCD(uint8_t start, const uint8_t *data, int length);
    // The start-up EEPROM check (start-up state 4).
    void about_source_init_deault_edid();
    uint8_t edidTable[256] = {};

    // EDID images a host sent, per input, and their flags (1 = the input's
    // next EDID write takes its image from here). set_edid_ram_table stores
    // an image and raises its flag; take_edid_ram_table hands it out once.
    void set_edid_ram_table(int input, const uint8_t *edid);
    bool take_edid_ram_table(int input, uint8_t *edid);
    void copy_edid_ram_table(int input, uint8_t *edid) const;
    std::atomic<uint8_t> edid_ram_table_from[6];

    // A fresh object for tests (the program uses pInstance()).
    static vardosource *createForTest() { return new vardosource; }
    // Opens the bus without starting the thread (tests).
    void openBus();

private:
    vardosource();
    void checksourceThread();
    void setState(uint8_t state);
    bool select(uint8_t mux, uint8_t code);
    bool takeEdidRewrite(int input);
    bool writeExpander(uint8_t value);
    bool writeEepromImage(const uint8_t *image);
    bool readEepromImage(uint8_t *image);
    void setEdidGood(int input, bool good);
    bool edidGood(int input) const;

    // The six per-input signal records, published by the constructor: read
    // and written through SourceHdminfo only.
    HDMI_INFO hdminfo[SourceHdminfo::kRecords];
    std::thread thread_;
    mutable std::mutex edidTableMutex_;
    uint8_t edid_ram_table[6 * 256] = {};
};
