/*
 * Runs two small state machines, one step per call of led_para_deal: the LED size hand-shake and
 * the output refresh. Both advance the shared step word and time each step against ledStamp_ with
 * Utils::getTimeSpace. Writers and the scaler change the hand-shake word through start() and
 * panel_ready() under the mutex. led_para_deal reads the atomics without it and runs the
 * hand-shake whenever that word is 1 or 2, and the refresh only when it is 0, a refresh is
 * requested and get_fpga_status() is true. Only led_para_deal's callees touch ledStamp_ and
 * ledPolls_.
 */
#include "fpga/led_handshake.h"

#include "core/global.h"
#include "core/utils.h"
#include "fpga/fpga_bus.h"
#include "fpga/screen_control.h"

#include <QMutexLocker>

namespace {

// The minimum ticks between output refresh steps.
constexpr uint32_t kRefreshGap = 21;
// The status polls allowed before a waiting refresh step moves on anyway.
constexpr uint32_t kMaxPolls = 501;

} // namespace

led_handshake::led_handshake(fpga_bus &bus, screen_control &screen) : bus_(bus), screen_(screen) {}

void led_handshake::start()
{
    QMutexLocker lock(&ledParaInitMutex_);
    // The step is reset with the word, so a new hand-shake starts at step 0 even if an earlier one
    // stopped part-way.
    g_set_led_para = 1;
    g_set_led_setup = 0;
}

void led_handshake::panel_ready()
{
    QMutexLocker lock(&ledParaInitMutex_);
    g_set_led_para = 2;
}

void led_handshake::request_output_refresh()
{
    // Set without the mutex; only the refresh path clears it.
    g_freeze_out = 1;
}

void led_handshake::setStep(uint8_t step)
{
    QMutexLocker lock(&ledParaInitMutex_);
    g_set_led_setup = step;
}

// The hand-shake is over: both words back to 0.
void led_handshake::finish()
{
    QMutexLocker lock(&ledParaInitMutex_);
    g_set_led_para = 0;
    g_set_led_setup = 0;
}

void led_handshake::led_para_deal()
{
    const uint8_t para = g_set_led_para.load();
    if (para == 1 || para == 2)
        handShake();
    else if (para == 0 && g_freeze_out.load() == 1 && bus_.get_fpga_status())
        outputRefresh();
}

void led_handshake::handShake()
{
    // The tick is read once, so every stamp taken in this step is the same tick.
    const uint32_t now = G_timeTicks.load();
    // A ready panel ends the hand-shake at any step: both words are cleared and both FPGAs go
    // through reset_fpga_rst.
    if (g_set_led_para.load() == 2) {
        finish();
        bus_.reset_fpga_rst(0);
        bus_.reset_fpga_rst(1);
        return;
    }
    switch (g_set_led_setup.load()) {
    case 0:
        // Step 0 sends status 0, step 1 sends status 5 after 11 or more ticks, and step 2 finishes
        // after 31 more, so the two waits take at least 11 + 31 = 42 ticks.
        screen_.SCREEN_fpgactrl_status(0);
        ledStamp_ = now;
        setStep(1);
        break;
    case 1:
        if (Utils::getTimeSpace(ledStamp_) < 11)
            return;
        ledStamp_ = now;
        screen_.SCREEN_fpgactrl_status(5);
        setStep(2);
        break;
    case 2:
        if (Utils::getTimeSpace(ledStamp_) < 31)
            return;
        ledStamp_ = now;
        // With the word back at 0 the scaler may go on; its panel_ready() sets 2, which a later
        // pass turns into the resets above.
        finish();
        break;
    default:
        // A step the hand-shake does not know waits for a writer to reset it.
        break;
    }
}

void led_handshake::outputRefresh()
{
    const uint32_t now = G_timeTicks.load();
    const uint32_t since = Utils::getTimeSpace(ledStamp_);
    switch (g_set_led_setup.load()) {
    case 0:
        if (since < kRefreshGap)
            return;
        // While either FPGA shows bit 2 of register 22, status 9 is sent again every 21 ticks. If
        // the bit never clears, polls 1-500 return here and the 501st falls through to step 1.
        if ((bus_.reg(0, 22) & 0x04) || (bus_.reg(1, 22) & 0x04)) {
            ++ledPolls_;
            screen_.SCREEN_fpgactrl_status(9);
            if (ledPolls_ < kMaxPolls) {
                ledStamp_ = now;
                return;
            }
        }
        setStep(1);
        ledPolls_ = 0;
        ledStamp_ = now;
        break;
    case 1:
        if (since < kRefreshGap)
            return;
        screen_.SCREEN_fpgactrl_status(7);
        setStep(2);
        ledStamp_ = now;
        break;
    case 2:
        if (since < kRefreshGap)
            return;
        screen_.SCREEN_fpgactrl_status(8);
        setStep(100);
        ledStamp_ = now;
        break;
    case 100:
        if (since < kRefreshGap)
            return;
        // Steps 100 and 99 set bit 5 of register 23 on both FPGAs and clear it 21 ticks later.
        bus_.write_to_register(23, 0x20, 0x20, 0);
        bus_.write_to_register(23, 0x20, 0x20, 1);
        setStep(99);
        ledStamp_ = now;
        break;
    case 99:
        if (since < kRefreshGap)
            return;
        bus_.write_to_register(23, 0x20, 0x00, 0);
        bus_.write_to_register(23, 0x20, 0x00, 1);
        setStep(3);
        ledStamp_ = now;
        break;
    case 3:
        if (since < kRefreshGap)
            return;
        // ledStamp_ is not renewed here, so step 4's first check can run on the very next pass.
        screen_.SCREEN_fpgactrl_status(4);
        setStep(4);
        ledPolls_ = 0;
        break;
    case 4:
        if (since <= 10)
            return;
        // The refresh ends once both FPGAs show bit 7 of register 22. Otherwise register 22 is
        // read again, refreshing the mirrors checked on the next pass, more than 10 ticks apart.
        // After 500 retries the refresh ends anyway with status 1.
        if ((bus_.reg(0, 22) & 0x80) && (bus_.reg(1, 22) & 0x80)) {
            g_freeze_out = 0;
            screen_.SCREEN_fpgactrl_status(1);
            setStep(0);
            ledStamp_ = now;
            return;
        }
        ++ledPolls_;
        bus_.read_from_register(22, 0);
        bus_.read_from_register(22, 1);
        if (ledPolls_ < kMaxPolls) {
            ledStamp_ = now;
            return;
        }
        g_freeze_out = 0;
        screen_.SCREEN_fpgactrl_status(1);
        setStep(0);
        ledStamp_ = now;
        break;
    default:
        break;
    }
}
