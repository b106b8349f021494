#pragma once
// The LED size hand-shake and the output refresh of the FPGA engine, owned by
// fpga_manage and run as step 6 of its management pass.
//
// Hand-shake: a writer with new LED values raises it (g_set_led_para 1, step
// g_set_led_setup 0); the FPGAs go black and their output enable off (42
// ticks or more), then the hand-shake word returns to 0 and the scaler,
// which waited while it was 1, sets up its panel and reports it (2); both
// FPGAs are then reset so that they retrain on the new picture. Output
// refresh (g_freeze_out, with the same step word): the output control bits
// are toggled and the picture shown again.
//
// Every change of the hand-shake word and its step is made under the
// hand-shake lock (after para_mutex when a writer holds that); the FPGA
// thread reads them without it.
#include <QMutex>
#include <atomic>
#include <cstdint>

class fpga_bus;
class screen_control;

class led_handshake {
public:
    // The bus (registers, readiness, the reset lines) and the screen control
    // (black-out and output enable of both FPGAs).
    led_handshake(fpga_bus &bus, screen_control &screen);
    led_handshake(const led_handshake &) = delete;
    led_handshake &operator=(const led_handshake &) = delete;

    // The writers' side: new LED values are in the block (1, step 0).
    void start();
    // The scaler's side: its panel is set up (2).
    void panel_ready();
    // The output refresh is wanted (no operation of the system asks for it).
    void request_output_refresh();

    // The words as they stand: hand-shake (0 idle, 1 new values, 2 panel
    // set up), its step, the output refresh request.
    uint8_t para() const { return g_set_led_para.load(); }
    uint8_t setup() const { return g_set_led_setup.load(); }
    uint8_t freeze() const { return g_freeze_out.load(); }
    // The pass has hand-shake or refresh work.
    bool busy() const { return para() != 0 || freeze() != 0; }

    // One step of the hand-shake or of the output refresh.
    void led_para_deal();

private:
    void handShake();
    void outputRefresh();
    void setStep(uint8_t step);
    void finish();

    fpga_bus &bus_;
    screen_control &screen_;
    QMutex ledParaInitMutex_;
    std::atomic<uint8_t> g_set_led_para{0};
    std::atomic<uint8_t> g_set_led_setup{0};
    std::atomic<uint8_t> g_freeze_out{0};
    // Step stamp (ticks) and poll counter.
    uint32_t ledStamp_ = 0;
    uint32_t ledPolls_ = 0;
};
