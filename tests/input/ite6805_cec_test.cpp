// CEC of the V-by-One receivers over the simulated engine of input 4: the
// replies a display gives, the frames it refuses, the receive ring when it
// fills up and engine errors.
#include "input/ite6805_sys.h"
#include "sim/input/cec_engine_sim.h"
#include "source_fixture.h"

#include <vector>

namespace {

using sim::CecEngineSim;
using sim::InputBoard;
using Bytes = std::vector<uint8_t>;

class Ite6805Cec : public SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        skipStartUp();
        engine = InputBoard::cec(0);
        ASSERT_TRUE(engine);
        // Writes 0x20 with no data bytes to the multiplexer at 0xEE, the same selection the driver
        // tests use for receiver 0, so the CEC block at index 0 reaches that receiver's engine.
        ASSERT_EQ(src->i2c.i2c_write(src->i2c_fd, 0xEE, 0x20, nullptr, 0), 1);
        cec().iTE6805_CEC_INIT(0);
        // The sent log is cleared after initialisation, so a test sees only the replies to its own
        // frames.
        engine->clearSent();
    }
    ite6805_cec_sys &cec() { return src->ite6805.cec; }
    // Frames arrive, then the pass services the engine's interrupt.
    std::vector<Bytes> exchange(const std::vector<Bytes> &frames)
    {
        // Clearing first means the returned list holds only this pass's replies. All frames are
        // queued before a single interrupt call, so one pass must drain several frames; the ring
        // test depends on this.
        engine->clearSent();
        for (const Bytes &f : frames)
            engine->receive(f);
        cec().iTE6805_hdmirx_CEC_irq(0);
        return engine->sent();
    }
    static Bytes withOperands(Bytes head, size_t operands)
    {
        // Pads with operand bytes of 0x11. For example, {0x40, 0x46} with 14 operands is 16 bytes,
        // which is still answered, and with 15 operands it is 17 bytes, which is refused.
        head.resize(head.size() + operands, 0x11);
        return head;
    }

    std::shared_ptr<CecEngineSim> engine;
};

TEST_F(Ite6805Cec, QueriesGetTheDisplaysRepliesAndInvalidFramesNothing)
{
    // A header of 0x40 is initiator 4 to destination 0, as the pull test confirms. Replies come
    // from 0, addressed to 4 (0x04) or broadcast (0x0F), and each reply is listed in full.
    struct Case {
        const char *what;
        Bytes frame;
        std::vector<Bytes> replies;
    } cases[] = {
        {"Give OSD Name to 0", {0x40, 0x46}, {{0x04, 0x47, 0x68, 0x05}}},
        {"Give OSD Name to 4", {0x44, 0x46}, {}},
        {"Give Physical Address broadcast", {0x4F, 0x83}, {}},
        {"Give Physical Address", {0x40, 0x83}, {{0x0F, 0x84, 0x00, 0x00, 0x00}}},
        {"from the own address 0", {0x00, 0x46}, {}},
        {"17 bytes", withOperands({0x40, 0x46}, 15), {}},
        {"16 bytes", withOperands({0x40, 0x46}, 14), {{0x04, 0x47, 0x68, 0x05}}},
        {"Abort", {0x40, 0xFF}, {{0x04, 0x00, 0xFF, 0x04}}},
        {"Deck Control without its operand", {0x40, 0x42}, {}},
        {"Deck Control", {0x40, 0x42, 0x01}, {{0x04, 0x00, 0x42, 0x04}}},
        {"Get CEC Version", {0x30, 0x9F}, {{0x03, 0x9E, 0x06}}},
        {"Request Active Source", {0x4F, 0x85}, {{0x0F, 0x82, 0x00, 0x00}}},
        {"Give Device Vendor ID", {0x40, 0x8C}, {{0x0F, 0x87, 0x00, 0x00, 0x00}}},
        {"Give Device Power Status", {0x40, 0x8F}, {{0x04, 0x90, 0x00}}},
        {"Standby (not answered)", {0x40, 0x36}, {}},
    };
    // Each case runs in its own pass, so a refused frame must leave nothing behind that would
    // change the next case's reply.
    for (const Case &c : cases)
        EXPECT_EQ(exchange({c.frame}), c.replies) << c.what;
    // After every case, whether answered or refused, both ring indices are back at 0.
    EXPECT_EQ(cec().block[0].readIndex, 0);
    EXPECT_EQ(cec().block[0].writeIndex, 0) << "the ring is emptied after each receive event";
}

TEST_F(Ite6805Cec, AFrameThatWouldFillTheRingWaitsForTheNextReceiveEvent)
{
    // Three 16-byte frames take 51 of the 64 ring bytes; a 12-byte frame
    // needs 13, which would fill the ring to the last byte and make it look
    // empty: it stays staged.
    const Bytes big = withOperands({0x40, 0x46}, 14);
    const Bytes last = withOperands({0x40, 0x8F}, 10);
    // All four frames arrive in one receive event, but only the three big ones are answered in it.
    const std::vector<Bytes> first = exchange({big, big, big, last});
    EXPECT_EQ(first.size(), 3u);
    // A non-zero first staged byte marks the held fourth frame.
    EXPECT_NE(cec().block[0].staged[0], 0) << "the fourth frame waits";
    // The next frame's event takes the staged one first.
    const std::vector<Bytes> second = exchange({{0x40, 0x9F}});
    // The staged Give Device Power Status is answered before the newly received Get CEC Version.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0], (Bytes{0x04, 0x90, 0x00}));
    EXPECT_EQ(second[1], (Bytes{0x04, 0x9E, 0x06}));
}

TEST_F(Ite6805Cec, EngineErrorsEmptyTheReceiveFifo)
{
    // Receive status 0x04 is an engine error. Both queued frames are dropped unanswered, and
    // waiting() shows the engine FIFO emptied rather than left for a later pass.
    engine->setReceiveStatus(0x04);
    EXPECT_TRUE(exchange({{0x40, 0x46}, {0x40, 0x9F}}).empty());
    EXPECT_EQ(engine->waiting(), 0u);
    engine->setReceiveStatus(0x00);
    // A frame whose own status carries an error bit is dropped alone.
    engine->receive(CecEngineSim::Frame{0x40, 0x46, 0x22, {}});
    // Only the frame with the bad status is lost; the following Get CEC Version is still answered.
    EXPECT_EQ(exchange({{0x40, 0x9F}}), (std::vector<Bytes>{{0x04, 0x9E, 0x06}}));
}

TEST_F(Ite6805Cec, APullNeverReadsPastTheEntryOrTheFrame)
{
    // An entry's first ring byte is its length, counting itself, and the frame follows it. Cases:
    // 3 is a bare header and opcode; 2 is too short; 6 is more than the 5 bytes held; 17 is the
    // largest frame plus its length byte; 20 is too long even with 40 bytes held.
    ite6805_cec_drv &drv = src->ite6805.cecDrv;
    ite6805_cec_block &b = cec().block[0];
    struct Case {
        uint8_t length, held;
        bool pulled;
    } cases[] = {{3, 3, true}, {2, 5, false}, {6, 5, false}, {17, 17, true}, {20, 40, false}};
    for (const Case &c : cases) {
        // Starting at 60, the length, header and opcode fill 60 to 62, the first operand sits at
        // 63, and the rest wrap to ring[0]. For held = 17, writeIndex is (60 + 17) % 64 = 13.
        b.readIndex = 60;  // entries wrap around the end
        b.writeIndex = uint8_t((60 + c.held) % 64);
        for (int i = 0; i < 64; ++i)
            b.ring[i] = uint8_t(0xA0 + i);
        b.ring[60] = c.length;
        b.ring[61] = 0x40;
        b.ring[62] = 0x46;
        // The drive is called directly, without a receive event. The ring is refilled for each
        // case so an earlier pull cannot leave state behind.
        EXPECT_EQ(drv.iTE6805_CEC_RX_CMD_Pull(0), c.pulled) << int(c.length);
        if (!c.pulled)
            continue;
        EXPECT_EQ(b.rxFrame.size, c.length - 1);
        EXPECT_EQ(b.rxFrame.initiator, 4);
        EXPECT_EQ(b.rxFrame.destination, 0);
        // The read index moves past the whole entry and wraps: length 17 gives (60 + 17) % 64 =
        // 13.
        EXPECT_EQ(b.readIndex, (60 + c.length) % 64);
        if (c.length > 3) {
            // The first operand is ring[63], read before the wrap to ring[0].
            EXPECT_EQ(b.rxFrame.operands[0], 0xA0 + 63);
        }
    }
}

TEST_F(Ite6805Cec, InitialisationSetsTheTimeUnitAndEmptiesTheEngine)
{
    src->ite6805.drv.CEC_timeunit[0] = 0x7D;
    engine->receive(Bytes{0x40, 0x46});
    cec().block[0].writeIndex = 9;
    cec().iTE6805_CEC_INIT(0);
    EXPECT_EQ(engine->reg(0x0C), 0x7D);
    EXPECT_EQ(engine->waiting(), 0u);
    EXPECT_EQ(cec().block[0].writeIndex, 0);
    EXPECT_EQ(engine->reg(0x0A), 0x43);
    EXPECT_EQ(engine->reg(0x08) & 0x05, 0x01);
}

} // namespace
