#pragma once
// The LED size hand-shake and the output refresh of the FPGA engine, owned by
// fpga_manage and run as step 6 of its management pass.
//
// Hand-shake (g_set_led_para 1 new LED values, 2 the scaler set up its
// panel; g_set_led_setup the FPGA side's step): the FPGAs go black and their
// output enable off (42 ticks or more), the scaler is released, and once it
// has set up its panel both FPGAs are reset so that they retrain on the new
// picture. Output refresh (g_freeze_out, with the same step word): the
// output control bits are toggled and the picture shown again.
#include <cstdint>

class fpga_manage;
class screen_control;

class led_handshake {
public:
    led_handshake(fpga_manage &engine, screen_control &screen);
    led_handshake(const led_handshake &) = delete;
    led_handshake &operator=(const led_handshake &) = delete;

    // One step of the hand-shake or of the output refresh.
    void led_para_deal();

private:
    void handShake();
    void outputRefresh();

    fpga_manage &engine_;
    screen_control &screen_;
    // Step stamp (ticks) and poll counter.
    uint32_t ledStamp_ = 0;
    uint32_t ledPolls_ = 0;
};
