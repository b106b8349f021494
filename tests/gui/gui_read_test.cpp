// What the GUI reads of the parameter block while other threads write it:
// always a whole block, never half of a write; the newest one once the
// writer lets go; never a wait for as long as a writer holds on.
#include "gui_fixture.h"

#include "gui/lockwindow.h"
#include "gui/system/option.h"
#include "wait_until.h"

#include <QLabel>
#include <QPushButton>
#include <atomic>

namespace {

class GuiReadTest : public GuiTest {};

// Another thread writes brightness and contrast with one value under
// para_mutex, byte by byte, and stops halfway through each round until the
// GUI thread has read (or its limit has passed: a read that waits for the
// writer returns only after the round was written whole). Round r starts when the GUI
// thread lets it (round 0 at once).
class HalfWayWriter {
public:
    static constexpr int kReadWaitMs = 10000;

    explicit HalfWayWriter(ZuvRamPara *model, std::vector<uint16_t> values)
        : m_model(model), m_values(std::move(values)), m_thread([this] { run(); })
    {
    }
    ~HalfWayWriter() { m_thread.join(); }

    void start(int round) { m_start.store(round); }
    // Round r is halfway through: its first byte written, para_mutex held.
    bool waitHalfWay(int round) { return spinUntil([&] { return m_halfWay.load() == round; }, 20000); }
    void readDone(int round) { m_read.store(round); }
    // Round r is written whole and para_mutex released.
    bool waitDone(int round) { return spinUntil([&] { return m_done.load() == round; }, 20000); }
    // The last round written whole (-1 before the first).
    int done() const { return m_done.load(); }

private:
    void run()
    {
        for (int r = 0; r < int(m_values.size()); ++r) {
            const uint16_t v = m_values[size_t(r)];
            waitUntil([&] { return m_start.load() >= r; }, 30000, 1);
            QMutex &m = ParaHandoff::mutex();
            m.lock();
            RAM_PARA_BLOCK &b = m_model->ram_para;
            b.setU8(RamPara::BRIGHTNESS, uint8_t(v));
            m_halfWay.store(r);
            waitUntil([&] { return m_read.load() == r; }, kReadWaitMs, 1);
            b.setU8(RamPara::BRIGHTNESS + 1, uint8_t(v >> 8));
            b.setU16(RamPara::CONTRAST, v);
            m_model->ram_para_shadow.setU16(RamPara::CONTRAST, v);
            m.unlock();
            m_done.store(r);
        }
    }

    ZuvRamPara *m_model;
    std::vector<uint16_t> m_values;
    std::atomic<int> m_start{0}, m_halfWay{-1}, m_read{-1}, m_done{-1};
    std::thread m_thread;
};

TEST_F(GuiReadTest, AReadDuringAWriteIsWholeAndTheNextOneIsNew)
{
    // Each value differs from the one before it in both bytes, so half of a
    // write never reads as either.
    const std::vector<uint16_t> values = {0x1234, 0xABCD, 0x00FF, 0xFF00, 0x5AA5, 0xA55A, 0x0101, 0xFEFE};
    block().setU16(RamPara::BRIGHTNESS, 0x0000);
    block().setU16(RamPara::CONTRAST, 0x0000);
    model->ram_para_shadow.setU16(RamPara::CONTRAST, 0x0000);
    (void)GuiHandoff::view();
    uint16_t before = 0x0000;
    HalfWayWriter writer(model.get(), values);
    for (int r = 0; r < int(values.size()); ++r) {
        writer.start(r);
        ASSERT_TRUE(writer.waitHalfWay(r)) << r;
        const RAM_PARA_BLOCK during = GuiHandoff::view();
        const GuiHandoff::Copy &c = GuiHandoff::copy();
        const RAM_PARA_BLOCK duringShadow = c.shadow;
        const RAM_PARA_BLOCK duringLive = c.live;
        // The writer holds para_mutex until it hears of this read: a read
        // that waited for the mutex returns only after the round was written
        // (once the writer's wait gave up).
        EXPECT_LT(writer.done(), r) << "the read waited for the writer, round " << r;
        writer.readDone(r);
        EXPECT_EQ(during.u16(RamPara::BRIGHTNESS), before) << "round " << r;
        EXPECT_EQ(during.u16(RamPara::CONTRAST), before) << "round " << r;
        EXPECT_EQ(duringLive.u16(RamPara::BRIGHTNESS), before) << "round " << r;
        EXPECT_EQ(duringShadow.u16(RamPara::CONTRAST), before) << "round " << r;
        ASSERT_TRUE(writer.waitDone(r)) << r;
        const RAM_PARA_BLOCK after = GuiHandoff::view();
        EXPECT_EQ(after.u16(RamPara::BRIGHTNESS), values[size_t(r)]) << "round " << r;
        EXPECT_EQ(after.u16(RamPara::CONTRAST), values[size_t(r)]) << "round " << r;
        EXPECT_EQ(GuiHandoff::copy().shadow.u16(RamPara::CONTRAST), values[size_t(r)]) << "round " << r;
        before = values[size_t(r)];
    }
}

// The screens draw from the same copy: the status screen and the main menu's
// refresh while a writer is halfway show the last whole values.
TEST_F(GuiReadTest, ScreensRefreshedDuringAWriteShowTheLastWholeValues)
{
    block().setU16(RamPara::BRIGHTNESS, 0x0102);
    block().setU16(RamPara::CONTRAST, 0x0102);
    LockWindow lock;
    ASSERT_EQ(lock.findChild<QLabel *>(QStringLiteral("label_bright"))->text(), "258");
    HalfWayWriter writer(model.get(), {0x0304});
    ASSERT_TRUE(writer.waitHalfWay(0));
    lock.para_init();
    writer.readDone(0);
    EXPECT_EQ(lock.findChild<QLabel *>(QStringLiteral("label_bright"))->text(), "258");
    EXPECT_EQ(lock.findChild<QLabel *>(QStringLiteral("label_contrast"))->text(), "258");
    ASSERT_TRUE(writer.waitDone(0));
    lock.para_init();
    EXPECT_EQ(lock.findChild<QLabel *>(QStringLiteral("label_bright"))->text(), "772");
    EXPECT_EQ(lock.findChild<QLabel *>(QStringLiteral("label_contrast"))->text(), "772");
}

// The user-mode slots come in the same copy: a slot image another thread
// rewrites under para_mutex is loaded whole, as it was before or after.
TEST_F(GuiReadTest, ASlotLoadedWhileAnotherThreadRewritesItIsWhole)
{
    for (int s = 0; s < 16; ++s)
        model->user_mode[s].setMarker(RamPara::EMPTY_BYTE);
    model->user_mode[3].setMarker(RamPara::MARKER_BYTE);
    std::memset(model->user_mode[3].image(), 0x11, RamPara::MODE_IMAGE_SIZE);
    window->syncUpdate();
    std::promise<void> halfWay, loaded;
    std::thread writer([&] {
        ParaHandoff::mutex().lock();
        std::memset(model->user_mode[3].image(), 0x22, RamPara::MODE_IMAGE_SIZE / 2);
        halfWay.set_value();
        loaded.get_future().wait_for(testtime::Limit(2000).duration());
        std::memset(model->user_mode[3].image() + RamPara::MODE_IMAGE_SIZE / 2, 0x22, RamPara::MODE_IMAGE_SIZE / 2);
        ParaHandoff::mutex().unlock();
    });
    halfWay.get_future().wait();
    window->on_toolButton3_clicked();
    window->modeWidget()->findChild<QPushButton *>(QStringLiteral("3"))->click();
    loaded.set_value();
    writer.join();
    ticks(1);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 4);
    const uint8_t first = block().u8(RamPara::MODE_IMAGE_START);
    EXPECT_TRUE(first == 0x11 || first == 0x22) << int(first);
    for (size_t i = RamPara::MODE_IMAGE_START; i < RamPara::BLOCK_SIZE; ++i) {
        if (block().u8(i) != first) {
            ADD_FAILURE() << "byte " << i << " is " << int(block().u8(i)) << ", byte 896 " << int(first);
            break;
        }
    }
}

// A refresh that finds a language the screen does not offer puts the first
// offered one in the block: through the hand-off, raising no change and
// waiting for nobody; the page shows that language at once.
TEST_F(GuiReadTest, ALanguageNotOfferedIsReplacedThroughTheHandOff)
{
    g_lcd_lang_valid = 0x1B;  // Russian (2) not offered
    model->ram_para_shadow.setU16(RamPara::LANGUAGE, 1);
    block().setU16(RamPara::LANGUAGE, 2);
    Option *option = PageFrame::open(g_option, PageId::MainWindow);
    (void)GuiHandoff::copy();  // a read after the change, then the block is held
    BlockHeldElsewhere scaler;
    option->syncUpdate(1);
    EXPECT_EQ(g_language.load(), 0);
    EXPECT_EQ(option->findChild<QLabel *>(QStringLiteral("label_title"))->text(), "设置");
    EXPECT_EQ(block().u16(RamPara::LANGUAGE), 2) << "nothing written while the block is held";
    EXPECT_EQ(GuiHandoff::pending(), 1);
    scaler.release();
    ticks(1);
    EXPECT_EQ(block().u16(RamPara::LANGUAGE), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    option->on_Button_back_clicked();
    g_language = 1;
}

// Writes on the user-mode slots wait with the block's own writes, in order,
// while another thread holds the block; the page reads them at once. Their
// last step (the slot files) runs once each has landed, with the block free.
TEST_F(GuiReadTest, SlotWritesAreKeptInOrderAndTheirLastStepRunsWithTheBlockFree)
{
    for (int s : {2, 3})
        model->user_mode[s].setMarker(RamPara::MARKER_BYTE);
    (void)GuiHandoff::copy();
    std::vector<std::string> steps;
    auto done = [&steps](const char *name) {
        return [&steps, name](bool answer) {
            const bool free = ParaHandoff::mutex().tryLock();
            if (free)
                ParaHandoff::mutex().unlock();
            steps.push_back(std::string(name) + (answer ? " true" : " false") + (free ? " free" : " held"));
        };
    };
    {
        BlockHeldElsewhere scaler;
        EXPECT_FALSE(GuiHandoff::writeSlots(
            [](USER_MODE_SLOT *modes) {
                modes[2].setMarker(RamPara::EMPTY_BYTE);
                return true;
            },
            done("slot 3")));
        EXPECT_FALSE(GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::BRIGHTNESS, 77)));
        EXPECT_FALSE(GuiHandoff::writeSlots(
            [](USER_MODE_SLOT *modes) {
                modes[3].bytes[1] = RamPara::EMPTY_BYTE;
                return false;
            },
            done("slot 4")));
        ticks(2);
        EXPECT_EQ(GuiHandoff::pending(), 3);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(model->user_mode[2].stored());
        EXPECT_TRUE(model->user_mode[3].stored());
        EXPECT_FALSE(GuiHandoff::userModes()[2].stored());
        EXPECT_FALSE(GuiHandoff::userModes()[3].stored());
        EXPECT_EQ(GuiHandoff::userModes()[4].stored(), model->user_mode[4].stored());
        EXPECT_EQ(GuiHandoff::view().u16(RamPara::BRIGHTNESS), 77);
    }
    ticks(1);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(model->user_mode[2].bytes[0], RamPara::EMPTY_BYTE);
    EXPECT_EQ(model->user_mode[3].bytes[1], RamPara::EMPTY_BYTE);
    EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), 77);
    EXPECT_EQ(steps, (std::vector<std::string>{"slot 3 true free", "slot 4 false free"}));
    EXPECT_EQ(ParaHandoff::changed().load(), 1) << "only the block's write raises a change";
    // Free block: applied at once, its last step run before the call returns.
    steps.clear();
    EXPECT_TRUE(GuiHandoff::writeSlots([](USER_MODE_SLOT *) { return true; }, done("now")));
    EXPECT_EQ(steps, std::vector<std::string>{"now true free"});
}

// The first read of a model has no older copy to show: it waits for the
// writer (who goes on after half a second) and shows what it wrote.
TEST_F(GuiReadTest, TheFirstReadOfAModelWaitsForTheWriter)
{
    GuiHandoff::clear();
    HalfWayWriter writer(model.get(), {0x4321});
    ASSERT_TRUE(writer.waitHalfWay(0));
    EXPECT_EQ(GuiHandoff::view().u16(RamPara::BRIGHTNESS), 0x4321);
    ASSERT_TRUE(writer.waitDone(0));
}

} // namespace
