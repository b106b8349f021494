// The LED size hand-shake with the scaler thread and the output refresh.
#include "fpga/fpga_manage.h"

#include "core/global.h"
#include "core/utils.h"

#include <QMutexLocker>

namespace {

// Minimum ticks between outputRefresh steps.
constexpr uint32_t kRefreshGap = 21;
// Bound on the polls in outputRefresh steps 0 and 4; when ledPolls_ reaches it the step goes on
// anyway.
constexpr uint32_t kMaxPolls = 501;

// Writes the step under _led_para_init_mutex, the same lock held wherever both flags are written
// together.
void setStep(uint8_t step)
{
    QMutexLocker lock(&Utils::_led_para_init_mutex);
    g_set_led_setup = step;
}

} // namespace

bool fpga_manage::start_led_handshake()
{
    // Checks the global p_fpga_manage instance rather than this one, and refuses unless register
    // 80 reads 3 on both FPGAs.
    fpga_manage *engine = p_fpga_manage;
    if (!engine || engine->reg(0, 80) != 3 || engine->reg(1, 80) != 3)
        return false;
    {
        QMutexLocker lock(&Utils::_led_para_init_mutex);
        g_set_led_para = 1;
        g_set_led_setup = 0;
    }
    wakeCurrent();
    return true;
}

void fpga_manage::led_para_deal()
{
    // g_set_led_para 1 or 2 runs the hand-shake; 0 runs the refresh only while g_freeze_out is 1
    // and the FPGA status holds; any other value does nothing.
    const uint8_t para = g_set_led_para.load();
    if (para == 1 || para == 2)
        handShake();
    else if (para == 0 && g_freeze_out.load() == 1 && get_fpga_status())
        outputRefresh();
}

void fpga_manage::handShake()
{
    const uint32_t now = G_timeTicks.load();
    // A value of 2 abandons the hand-shake: both flags are cleared and both FPGAs reset.
    if (g_set_led_para.load() == 2) {
        {
            QMutexLocker lock(&Utils::_led_para_init_mutex);
            g_set_led_para = 0;
            g_set_led_setup = 0;
        }
        reset_fpga_rst(0);
        reset_fpga_rst(1);
        return;
    }
    // Sends status 0, then 5 at least 11 ticks later, and ends the hand-shake at least 31 ticks
    // after that.
    switch (g_set_led_setup.load()) {
    case 0:
        SCREEN_fpgactrl_status(0);
        ledStamp_ = now;
        setStep(1);
        break;
    case 1:
        if (Utils::getTimeSpace(ledStamp_) < 11)
            return;
        ledStamp_ = now;
        SCREEN_fpgactrl_status(5);
        setStep(2);
        break;
    case 2:
        if (Utils::getTimeSpace(ledStamp_) < 31)
            return;
        ledStamp_ = now;
        {
            QMutexLocker lock(&Utils::_led_para_init_mutex);
            g_set_led_setup = 0;
            g_set_led_para = 0;
        }
        break;
    default:
        // A step the hand-shake does not know waits for a writer to reset it.
        break;
    }
}

void fpga_manage::outputRefresh()
{
    const uint32_t now = G_timeTicks.load();
    const uint32_t since = Utils::getTimeSpace(ledStamp_);
    // Steps run 0, 1, 2, 100, 99, 3, 4 and back to 0, each at least kRefreshGap ticks apart; 100
    // and 99 set and then clear 0x20 in register 23 on both FPGAs.
    switch (g_set_led_setup.load()) {
    case 0:
        if (since < kRefreshGap)
            return;
        // While bit 0x04 of register 22 is set on either FPGA, status 9 is sent each gap; at the
        // 501st poll the refresh goes on regardless.
        if ((reg(0, 22) & 0x04) || (reg(1, 22) & 0x04)) {
            ++ledPolls_;
            SCREEN_fpgactrl_status(9);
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
        SCREEN_fpgactrl_status(7);
        setStep(2);
        ledStamp_ = now;
        break;
    case 2:
        if (since < kRefreshGap)
            return;
        SCREEN_fpgactrl_status(8);
        setStep(100);
        ledStamp_ = now;
        break;
    case 100:
        if (since < kRefreshGap)
            return;
        write_to_register(23, 0x20, 0x20, 0);
        write_to_register(23, 0x20, 0x20, 1);
        setStep(99);
        ledStamp_ = now;
        break;
    case 99:
        if (since < kRefreshGap)
            return;
        write_to_register(23, 0x20, 0x00, 0);
        write_to_register(23, 0x20, 0x00, 1);
        setStep(3);
        ledStamp_ = now;
        break;
    case 3:
        if (since < kRefreshGap)
            return;
        // Step 3 leaves ledStamp_ at step 99's stamp, already at least 21 ticks old, so step 4's
        // more-than-10 wait passes on its first call.
        SCREEN_fpgactrl_status(4);
        setStep(4);
        ledPolls_ = 0;
        break;
    case 4:
        if (since <= 10)
            return;
        // Unfreezes as soon as both FPGAs show bit 0x80 of register 22, or after 501 polls either
        // way.
        if ((reg(0, 22) & 0x80) && (reg(1, 22) & 0x80)) {
            g_freeze_out = 0;
            SCREEN_fpgactrl_status(1);
            setStep(0);
            ledStamp_ = now;
            return;
        }
        ++ledPolls_;
        read_from_register(22, 0);
        read_from_register(22, 1);
        if (ledPolls_ < kMaxPolls) {
            ledStamp_ = now;
            return;
        }
        g_freeze_out = 0;
        SCREEN_fpgactrl_status(1);
        setStep(0);
        ledStamp_ = now;
        break;
    default:
        break;
    }
}
