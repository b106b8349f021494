// A factory reset that has to wait for the parameter block (the scaler thread
// holds it) lands whole on a later tick; the LED hand-shake it calls for
// starts once, when the defaults are in the live block, and never from the
// reads the pages make while it waits.
#include "gui_fixture.h"
#include "raise_spy.h"

#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"
#include "gui/system/factory_reset.h"

namespace {

class FactoryResetTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        idleEngine();
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        fpga.reset();
    }
    // A new engine (the mirrors; no chip access), both FPGAs running, no
    // hand-shake.
    void idleEngine()
    {
        fpga = std::make_unique<fpga_manage>();
        fpga->bus().mirrors().setReg(0, 80, 3);
        fpga->bus().mirrors().setReg(1, 80, 3);
    }
    uint8_t handshake() const { return fpga->led().para(); }

    std::unique_ptr<fpga_manage> fpga;
};

TEST_F(FactoryResetTest, AResetKeptForLaterStartsTheHandshakeOnceWhenItLands)
{
    // The defaults are a 1920 x 1080 canvas in copy splice.
    for (int level : {1, 2}) {
        block().setU16(RamPara::LED_WIDTH, 3840);
        block().setU16(RamPara::LED_HEIGHT, 2160);
        block().setU16(RamPara::SPLICE_MODE, 3);
        block().setU16(RamPara::AUDIO_WINDOW, 2);
        model->ram_para_shadow = block();
        ParaHandoff::changed() = 0;
        idleEngine();
        RaiseSpy spy;
        {
            BlockHeldElsewhere scaler;
            FactoryReset::reset(level);
            ASSERT_EQ(GuiHandoff::pending(), 1) << level;
            for (int read = 0; read < 2; ++read) {
                const RAM_PARA_BLOCK &seen = GuiHandoff::view();
                EXPECT_EQ(seen.u16(RamPara::LED_WIDTH), 1920) << level << " read " << read;
                EXPECT_EQ(seen.u16(RamPara::AUDIO_WINDOW), 0) << level << " read " << read;
                EXPECT_EQ(handshake(), 0) << level << " read " << read;
            }
            EXPECT_EQ(block().u16(RamPara::LED_WIDTH), 3840) << level;
        }
        ticks(1);
        EXPECT_EQ(GuiHandoff::pending(), 0) << level;
        EXPECT_EQ(block().u16(RamPara::LED_WIDTH), 1920) << level;
        EXPECT_EQ(block().u16(RamPara::LED_HEIGHT), 1080) << level;
        EXPECT_EQ(block().u16(RamPara::SPLICE_MODE), 4) << level;
        EXPECT_EQ(block().u16(RamPara::AUDIO_WINDOW), 0) << level;
        EXPECT_EQ(handshake(), 1) << level;
        EXPECT_EQ(ParaHandoff::changed().load(), 1) << level;
        // The scaler, woken by the raise, finds the hand-shake asked for and
        // the new canvas in the block.
        EXPECT_EQ(spy.last().raises, 1) << level;
        EXPECT_EQ(spy.last().handshake, 1) << level;
        EXPECT_EQ(spy.last().width, 1920) << level;
        EXPECT_EQ(spy.last().height, 1080) << level;

        // Landed once: reads and ticks after it start nothing more.
        idleEngine();
        (void)GuiHandoff::view();
        ticks(1);
        EXPECT_EQ(handshake(), 0) << level;
    }
}

// The same reset with the canvas already at its defaults asks for no
// hand-shake, whether it lands at once or later.
TEST_F(FactoryResetTest, AResetThatLeavesTheCanvasStartsNoHandshake)
{
    for (bool held : {false, true}) {
        block().setU16(RamPara::LED_WIDTH, 1920);
        block().setU16(RamPara::LED_HEIGHT, 1080);
        block().setU16(RamPara::SPLICE_MODE, 4);
        block().setU16(RamPara::BRIGHTNESS, 20);
        model->ram_para_shadow = block();
        idleEngine();
        {
            std::unique_ptr<BlockHeldElsewhere> scaler;
            if (held)
                scaler = std::make_unique<BlockHeldElsewhere>();
            FactoryReset::reset(1);
            (void)GuiHandoff::view();
        }
        ticks(1);
        EXPECT_EQ(GuiHandoff::pending(), 0) << held;
        EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), 100) << held;
        EXPECT_EQ(handshake(), 0) << held;
    }
}

} // namespace
