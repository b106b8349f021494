// The user-mode page: the grid and its marks, the selected slot's lines and
// preview, Invoke and Delete, the refresh, and the caption lines read from
// the mode's caption file.
#include "gui_fixture.h"

#include "core/ram_para_defaults.h"
#include "gui/setup/custommode.h"
#include "gui/setup/mode_preview.h"
#include "platform/paths.h"

#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <thread>

namespace {

// A slot stores the mode image from this block offset on, so a block offset minus kImage is the
// same field's offset inside the slot.
constexpr size_t kImage = RamPara::MODE_IMAGE_START;

// Sets a u16 of a slot image by its block offset.
void setSlotU16(USER_MODE_SLOT &slot, size_t blockOffset, uint16_t v) { RamPara::setU16(slot.image(), blockOffset - kImage, v); }

// Writes through platform::Paths::map, so a system path lands in the test's file root. Returns
// true only when the file opened and every byte was written.
bool writeRootFile(const std::string &systemPath, const std::string &content)
{
    QFile f(platform::Paths::map(QString::fromStdString(systemPath)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content.data(), qint64(content.size())) == qint64(content.size());
}

bool rootFileExists(const std::string &systemPath) { return QFile::exists(platform::Paths::map(QString::fromStdString(systemPath))); }

// A caption file whose first caption shows `texts` (a JSON array).
std::string captionFile(const std::string &texts)
{
    // The caption fields are fixed, and the caption tests read them back: position 10,20, size
    // 300x64, effect 4, speed 7, font 16x24, spacing 3 and 4, start 1,2, back colour 0x102030 and
    // text colour 0xFFEE00.
    return "{\"name\": \"m\", \"osdcount\": 1, \"oactcount\": 1, \"menu\": [{\"type\": 0, \"status\": \"on\", "
           "\"pos\": {\"x\": 10, \"y\": 20, \"w\": 300, \"h\": 64, \"layer\": \"top\"}, "
           "\"act\": {\"effect\": 4, \"speed\": 7, \"staytime\": 5}, "
           "\"backpara\": {\"enable\": \"on\", \"color\": \"0x102030\"}, "
           "\"fontpara\": {\"startx\": 1, \"starty\": 2, \"fontw\": 16, \"fonth\": 24, \"wordspace\": 3, "
           "\"verticalspace\": 4, \"color\": \"0xFFEE00\"}, \"texts\": " +
           texts + "}]}";
}

class CustomModeTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The live block takes its defaults and all 16 slots are marked empty, so each test stores
        // only the slots it needs.
        ram_para_apply_defaults(block());
        for (int s = 0; s < 16; ++s)
            model->user_mode[s].setMarker(RamPara::EMPTY_BYTE);
        settle();
    }
    // Copies the live block to the shadow and clears the changed flag. Later checks of
    // ParaHandoff::changed then see only what the page writes, and syncUpdate sees only changes
    // made after this call.
    void settle()
    {
        model->ram_para_shadow = model->ram_para;
        ParaHandoff::changed() = 0;
    }
    // Slot s stored: the live block's image with an LED size and picture values.
    USER_MODE_SLOT &storeSlot(int s, uint16_t ledW = 1920, uint16_t ledH = 1080)
    {
        USER_MODE_SLOT &slot = model->user_mode[s];
        // The marker byte makes the slot count as stored. The image starts as a copy of the live
        // block, so fields the test does not set match it.
        slot.setMarker(RamPara::MARKER_BYTE);
        std::memcpy(slot.image(), block().bytes + kImage, RamPara::MODE_IMAGE_SIZE);
        setSlotU16(slot, RamPara::LED_WIDTH, ledW);
        setSlotU16(slot, RamPara::LED_HEIGHT, ledH);
        setSlotU16(slot, RamPara::BRIGHTNESS, 40);
        setSlotU16(slot, RamPara::CONTRAST, 55);
        setSlotU16(slot, RamPara::OSD_ENABLE, 0);
        return slot;
    }
    CustomMode *open()
    {
        // The page is opened from the main window, so Back returns there.
        page = PageFrame::open(g_custommode, PageId::MainWindow);
        return page;
    }
    QLabel *label(const QString &name) { return page->findChild<QLabel *>(name); }
    QString text(const char *name) { return label(QString::fromLatin1(name))->text(); }
    bool shown(const char *name) { return !label(QString::fromLatin1(name))->isHidden(); }
    QFrame *tile(int s) { return page->findChild<QFrame *>(QStringLiteral("tile%1").arg(s)); }
    QLabel *badge() { return page->findChild<QLabel *>(QStringLiteral("mode_badge")); }
    QPushButton *button(const char *name) { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // A tile is picked through the button named by its bare slot number.
    void pickTile(int s) { page->findChild<QPushButton *>(QString::number(s))->click(); }
    QWidget *preview() { return page->findChild<QWidget *>(QStringLiteral("mode_preview")); }
    QString previewText(const QString &name) { return preview()->findChild<QLabel *>(name)->text(); }

    CustomMode *page = nullptr;
};

TEST_F(CustomModeTest, TheCurrentModeIsMarkedAndSelectedWhenThePageOpens)
{
    // CURRENT_MODE counts from 1: 5 marks tile 4 and 16 marks tile 15. 0 and 17 lie outside 1..16,
    // mark no tile and show ID:1. The mark needs no stored slot, as mode 16 shows with only slot 4
    // stored.
    struct {
        uint16_t current;
        const char *id;
        int tile;  // -1: none marked
    } cases[] = {{0, "ID:1", -1}, {17, "ID:1", -1}, {5, "ID:5", 4}, {16, "ID:16", 15}};
    for (auto c : cases) {
        storeSlot(4);
        block().setU16(RamPara::CURRENT_MODE, c.current);
        settle();
        open();
        EXPECT_EQ(text("label_ID"), QString::fromLatin1(c.id)) << c.current;
        EXPECT_EQ(shown("label_using"), c.tile >= 0) << c.current;
        EXPECT_EQ(!badge()->isHidden(), c.tile >= 0) << c.current;
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ(tile(s)->styleSheet(), s == c.tile ? CustomMode::currentTileStyle() : CustomMode::tileStyle())
                << c.current << " tile " << s;
        if (c.tile >= 0) {
            EXPECT_EQ(badge()->text(), QStringLiteral("Using"));
            // The badge moves 90 pixels lower per tile: for tile 4 it sits at y 2 + 360 = 362.
            EXPECT_EQ(badge()->geometry(), QRect(96, 2 + 90 * c.tile, 56, 30));
        }
        // On opening, Invoke carries the active action style.
        EXPECT_EQ(button("Button_use")->styleSheet(), CustomMode::actionStyle(true));
        EXPECT_EQ(ParaHandoff::changed().load(), 0);  // opening writes nothing
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(CustomModeTest, TheLedSizeLineShowsUnsignedSizes)
{
    // 0xFFFF and 0x8000 are shown as 65535 and 32768, never as negative numbers.
    storeSlot(3, 0xFFFF, 0x8000);
    settle();
    open();
    pickTile(3);
    EXPECT_EQ(text("label_LED"), QStringLiteral("LED size:65535x32768"));
}

TEST_F(CustomModeTest, PickingATileShowsItsLinesAndMovesTheSelection)
{
    USER_MODE_SLOT &slot = storeSlot(2, 3840, 1080);
    // Audio from window 3, whose audio bit is set: the volume reads ON.
    setSlotU16(slot, RamPara::AUDIO_WINDOW, 3);
    // The audio byte is written straight into the slot image at window 3's field, again shifted
    // back by kImage.
    slot.image()[RamPara::window(3) + RamPara::WIN_AUDIO - kImage] = 0x80;
    storeSlot(4);
    block().setU16(RamPara::CURRENT_MODE, 5);
    settle();
    open();
    // On opening, the selection is the current mode's slot 4, named Mode5 after its ID. Its volume
    // reads OFF because slot 4 has no audio bit.
    EXPECT_EQ(text("label_name"), QStringLiteral("Name:Mode5"));
    EXPECT_EQ(text("label_brightness"), QStringLiteral("Bri:40 CTRST:55 Volume:OFF"));

    pickTile(4);  // the current mode's tile, then another
    EXPECT_EQ(tile(4)->styleSheet(), CustomMode::selectedTileStyle());
    // Picking another tile gives it the selected style and returns the old one to the plain style,
    // even though tile 4 holds the current mode.
    pickTile(2);
    EXPECT_EQ(tile(4)->styleSheet(), CustomMode::tileStyle());
    EXPECT_EQ(tile(2)->styleSheet(), CustomMode::selectedTileStyle());
    EXPECT_EQ(text("label_ID"), QStringLiteral("ID:3"));
    EXPECT_EQ(text("label_name"), QStringLiteral("Name:Mode3"));
    EXPECT_EQ(text("label_LED"), QStringLiteral("LED size:3840x1080"));
    EXPECT_EQ(text("label_brightness"), QStringLiteral("Bri:40 CTRST:55 Volume:ON"));
    EXPECT_FALSE(shown("label_using"));
    EXPECT_FALSE(badge()->isHidden());  // the badge stays on the current mode
    EXPECT_TRUE(shown("label_LED"));
    EXPECT_FALSE(shown("label_blank"));

    pickTile(9);  // an empty slot
    EXPECT_EQ(text("label_ID"), QStringLiteral("ID:10"));
    EXPECT_TRUE(shown("label_blank"));
    EXPECT_FALSE(shown("label_LED"));
    EXPECT_FALSE(shown("label_brightness"));
    // An empty slot shows only the blank line and no preview widget at all.
    EXPECT_EQ(preview(), nullptr);
}

TEST_F(CustomModeTest, NamesFromTheNameFileAreCutToTheirBoxes)
{
    const std::string longName = "Main stage evening show with all lights";
    // Names come from the name file by slot id. A slot without an entry keeps "MODE n", where n is
    // the slot number plus one.
    ASSERT_TRUE(writeRootFile("/data/configs/alias.json",
                              "{\"namelist\": {\"usermode\": [{\"id\": 0, \"valid\": \"on\", \"name\": \"Show\"}, "
                              "{\"id\": 1, \"valid\": \"on\", \"name\": \"" + longName + "\"}]}}"));
    storeSlot(1);
    open();
    auto tileName = [&](int s) { return label(QStringLiteral("tile_name%1").arg(s)); };
    EXPECT_EQ(tileName(0)->text(), QStringLiteral("Show"));
    EXPECT_EQ(tileName(2)->text(), QStringLiteral("MODE 3"));
    QLabel *cut = tileName(1);
    // A name too long for its tile is cut to fit 100 pixels and ends in an ellipsis (U+2026). In
    // the info line, the whole text with its "Name:" prefix is kept within 171 pixels.
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
    EXPECT_LE(QFontMetrics(cut->font()).horizontalAdvance(cut->text()), 100);
    EXPECT_EQ(text("label_name"), QStringLiteral("Name:Show"));
    pickTile(1);
    QLabel *line = label(QStringLiteral("label_name"));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Name:Main"))) << line->text().toStdString();
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), 171);
    // The name is shown as plain text.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
}

TEST_F(CustomModeTest, InvokeMakesTheStoredSlotLiveAndTheRefreshMovesTheBadge)
{
    USER_MODE_SLOT &slot = storeSlot(4, 1280, 720);
    setSlotU16(slot, RamPara::BRIGHTNESS, 77);
    block().setU16(RamPara::SAVE_REQUEST, 0);
    settle();
    open();
    pickTile(4);
    // Invoke copies the slot's image over the block's image and sets CURRENT_MODE to the slot
    // number plus one. It leaves SAVE_REQUEST at 0 and marks the block changed once.
    button("Button_use")->click();
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 5);
    EXPECT_EQ(std::memcmp(block().bytes + kImage, slot.image(), RamPara::MODE_IMAGE_SIZE), 0);
    EXPECT_EQ(block().u16(RamPara::LED_WIDTH), 1280);
    EXPECT_EQ(block().u16(RamPara::SAVE_REQUEST), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    // The refresh after the scaler's pass: the current mode differs from the shadow.
    page->syncUpdate(1);
    // After syncUpdate, the current style and the badge are on tile 4, the badge at y 362, and the
    // using line shows.
    EXPECT_EQ(tile(4)->styleSheet(), CustomMode::currentTileStyle());
    EXPECT_EQ(badge()->geometry(), QRect(96, 2 + 90 * 4, 56, 30));
    EXPECT_FALSE(badge()->isHidden());
    EXPECT_TRUE(shown("label_using"));

    // An empty slot: only the highlight moves.
    settle();
    const RAM_PARA_BLOCK before = block();
    // On an empty slot, Delete and Invoke change no byte of the block. The button pressed last
    // carries the active style.
    pickTile(7);
    button("Button_delete")->click();
    button("Button_use")->click();
    EXPECT_EQ(button("Button_use")->styleSheet(), CustomMode::actionStyle(true));
    EXPECT_EQ(button("Button_delete")->styleSheet(), CustomMode::actionStyle(false));
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

TEST_F(CustomModeTest, InvokeWhileAnotherThreadHoldsTheBlockReturnsAtOnceAndLandsLater)
{
    USER_MODE_SLOT &slot = storeSlot(5, 2560, 1440);
    settle();
    open();
    pickTile(5);
    {
        // While another thread holds the block, Invoke queues its work in GuiHandoff and returns.
        // The current mode stays 0 until flush applies the copy.
        BlockHeldElsewhere held;
        button("Button_use")->click();  // would hang here if it waited
        EXPECT_EQ(GuiHandoff::pending(), 1);
        EXPECT_EQ(model->ram_para.u16(RamPara::CURRENT_MODE), 0);
    }
    GuiHandoff::flush();
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 6);
    EXPECT_EQ(std::memcmp(block().bytes + kImage, slot.image(), RamPara::MODE_IMAGE_SIZE), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

TEST_F(CustomModeTest, InvokeRacingAHostsWriteOfTheSameWindowLeavesOneWholeRecord)
{
    USER_MODE_SLOT &slot = storeSlot(3);
    uint8_t mode[RamPara::WINDOW_SIZE], host[RamPara::WINDOW_SIZE];
    std::memset(mode, 0x11, sizeof mode);
    std::memset(host, 0xEE, sizeof host);
    std::memcpy(slot.image() + RamPara::window(0) - kImage, mode, sizeof mode);
    settle();
    open();
    pickTile(3);
    for (int round = 0; round < 20; ++round) {
        // Each round starts a writer that rewrites window 0 with 0xEE bytes without pause, while
        // the slot's window 0 is all 0x11.
        std::atomic<bool> go{false}, stop{false};
        std::thread writer([&] {
            go = true;
            while (!stop)
                model->ram_write(uint32_t(RamPara::window(0)), host, sizeof host);
        });
        // Waiting for go makes sure the writer is already running when Invoke starts.
        while (!go)
            std::this_thread::yield();
        button("Button_use")->click();
        stop = true;
        writer.join();
        GuiHandoff::flush();
        ASSERT_EQ(GuiHandoff::pending(), 0);
        const uint8_t *now = block().bytes + RamPara::window(0);
        // Window 0 must be wholly one record or the other, never a mix. The mode number and the
        // start of window 1 must come from the slot in every round.
        EXPECT_TRUE(std::memcmp(now, mode, sizeof mode) == 0 || std::memcmp(now, host, sizeof host) == 0) << round;
        EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 4);
        // The rest of the image is the slot's whatever the host wrote.
        EXPECT_EQ(std::memcmp(block().bytes + RamPara::window(1), slot.image() + RamPara::window(1) - kImage, 26), 0);
    }
}

TEST_F(CustomModeTest, DeleteRemovesTheFilesAndShowsTheSlotEmptyWhileTheBadgeStays)
{
    USER_MODE_SLOT &slot = storeSlot(4);
    setSlotU16(slot, RamPara::OSD_ENABLE, 1);
    // mode_file_store writes slot 4's file, custom_mode5, and MO05.json is its caption file.
    // custom_mode6 belongs to slot 5, which Delete must not touch.
    ASSERT_EQ(model->mode_file_store(4, slot), 1);
    ASSERT_TRUE(writeRootFile("/data/modes/MO05.json", captionFile("[\"a\"]")));
    ASSERT_TRUE(writeRootFile("/data/modes/custom_mode6", "another slot's file"));
    block().setU16(RamPara::CURRENT_MODE, 5);
    settle();
    open();
    ASSERT_NE(preview(), nullptr);
    // Delete removes both files of slot 4 and marks it empty. It leaves CURRENT_MODE at 5 and the
    // badge on its tile.
    button("Button_delete")->click();
    EXPECT_EQ(button("Button_delete")->styleSheet(), CustomMode::actionStyle(true));
    EXPECT_FALSE(rootFileExists("/data/modes/custom_mode5"));
    EXPECT_FALSE(rootFileExists("/data/modes/MO05.json"));
    EXPECT_TRUE(rootFileExists("/data/modes/custom_mode6"));
    EXPECT_FALSE(model->user_mode[4].stored());
    EXPECT_TRUE(shown("label_blank"));
    EXPECT_EQ(text("label_blank"), QStringLiteral("Usermode does not exist"));
    EXPECT_FALSE(shown("label_LED"));
    EXPECT_EQ(preview(), nullptr);
    EXPECT_FALSE(badge()->isHidden());
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 5);

    // Deleting the now empty slot removes nothing more.
    ASSERT_TRUE(writeRootFile("/data/modes/custom_mode5", "stray"));
    // The slot is already empty, so this Delete finds nothing to remove and the stray file stays.
    button("Button_use")->click();
    button("Button_delete")->click();
    EXPECT_TRUE(rootFileExists("/data/modes/custom_mode5"));
}

TEST_F(CustomModeTest, DeleteWhileAnotherThreadHoldsTheBlockReturnsAtOnceAndLandsAfter)
{
    USER_MODE_SLOT &slot = storeSlot(4);
    setSlotU16(slot, RamPara::OSD_ENABLE, 1);
    ASSERT_EQ(model->mode_file_store(4, slot), 1);
    ASSERT_TRUE(writeRootFile("/data/modes/MO05.json", captionFile("[\"a\"]")));
    settle();
    open();
    pickTile(4);
    ASSERT_NE(preview(), nullptr);
    {
        // Lets go by itself after a while, so a delete that waits for the
        // block comes back (late) instead of hanging the test.
        BlockHeldElsewhere held(5000);
        button("Button_delete")->click();
        EXPECT_FALSE(held.gaveUp()) << "the delete waited for the block";
        EXPECT_EQ(GuiHandoff::pending(), 1);
        // Nothing has changed yet: the slot and its files are as they were.
        EXPECT_TRUE(model->user_mode[4].stored());
        EXPECT_EQ(model->user_mode[4].caption(), 1);
        EXPECT_TRUE(rootFileExists("/data/modes/custom_mode5"));
        EXPECT_TRUE(rootFileExists("/data/modes/MO05.json"));
        // The page shows the slot deleted already, and a second Delete asks
        // for nothing more.
        EXPECT_TRUE(shown("label_blank"));
        EXPECT_FALSE(shown("label_LED"));
        EXPECT_EQ(preview(), nullptr);
        // The page already counts the slot as deleted, so this click queues no second delete.
        button("Button_delete")->click();
        EXPECT_EQ(GuiHandoff::pending(), 1);
        // The ticks go on and keep the delete while the block is held.
        const uint32_t before = G_timeTicks.load();
        // Ticks still advance while the block is held, but the queued delete keeps waiting for it.
        ticks(3);
        EXPECT_EQ(G_timeTicks.load(), before + 3);
        EXPECT_EQ(GuiHandoff::pending(), 1);
        EXPECT_TRUE(model->user_mode[4].stored());
        EXPECT_TRUE(rootFileExists("/data/modes/custom_mode5"));
        held.release();
        EXPECT_FALSE(held.gaveUp());
    }
    // The next tick deletes it: the slot is empty, its caption switch off,
    // its files gone.
    ticks(1);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_FALSE(model->user_mode[4].stored());
    EXPECT_EQ(model->user_mode[4].bytes[0], RamPara::EMPTY_BYTE);
    EXPECT_EQ(model->user_mode[4].bytes[1], RamPara::EMPTY_BYTE);
    EXPECT_EQ(model->user_mode[4].caption(), 0);
    EXPECT_FALSE(rootFileExists("/data/modes/custom_mode5"));
    EXPECT_FALSE(rootFileExists("/data/modes/MO05.json"));
    // The delete empties the slot's two marker bytes, turns its caption switch off and removes
    // both files, all without marking the live block changed.
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_TRUE(shown("label_blank"));
}

TEST_F(CustomModeTest, ThePreviewListsTheSixWindowsOfTheSlot)
{
    USER_MODE_SLOT &slot = storeSlot(0);
    // Window 0: on, HDMI1, full screen. Window 1: on, the crop in record 2
    // (of HDMI2). Window 4: off.
    setSlotU16(slot, RamPara::window(0) + RamPara::WIN_ON, 1);
    setSlotU16(slot, RamPara::window(0) + RamPara::WIN_SOURCE, 2);
    for (size_t f : {RamPara::WIN_X, RamPara::WIN_Y})
        setSlotU16(slot, RamPara::window(0) + f, 0);
    setSlotU16(slot, RamPara::window(0) + RamPara::WIN_W, 1920);
    setSlotU16(slot, RamPara::window(0) + RamPara::WIN_H, 1080);
    setSlotU16(slot, RamPara::window(1) + RamPara::WIN_ON, 1);
    // A source with bit 15 set names a crop record instead of an input. 0x8000 | 2 reads record 2,
    // whose value CROP_IN_USE | 3 is shown as HDMI2_Crop3.
    setSlotU16(slot, RamPara::window(1) + RamPara::WIN_SOURCE, 0x8000 | 2);
    setSlotU16(slot, RamPara::CROP_RECORD + 2 * RamPara::CROP_RECORD_SIZE, RamPara::CROP_IN_USE | 3);
    setSlotU16(slot, RamPara::window(4) + RamPara::WIN_ON, 0);
    setSlotU16(slot, RamPara::window(4) + RamPara::WIN_SOURCE, 1);
    setSlotU16(slot, RamPara::window(4) + RamPara::WIN_X, 65535);
    setSlotU16(slot, RamPara::window(4) + RamPara::WIN_W, 100);
    setSlotU16(slot, RamPara::window(4) + RamPara::WIN_H, 50);
    setSlotU16(slot, RamPara::window(4) + RamPara::WIN_Y, 7);
    // Sources that name no input: a code above 5 (window 2), a crop record
    // of input 7 (window 3, record 5) and a record past the crop table
    // (window 5): no name, no crop number.
    setSlotU16(slot, RamPara::window(2) + RamPara::WIN_ON, 1);
    setSlotU16(slot, RamPara::window(2) + RamPara::WIN_SOURCE, 6);
    setSlotU16(slot, RamPara::window(3) + RamPara::WIN_ON, 0);
    setSlotU16(slot, RamPara::window(3) + RamPara::WIN_SOURCE, 0x8000 | 5);
    setSlotU16(slot, RamPara::CROP_RECORD + 5 * RamPara::CROP_RECORD_SIZE, RamPara::CROP_IN_USE | 7);
    setSlotU16(slot, RamPara::window(5) + RamPara::WIN_ON, 1);
    setSlotU16(slot, RamPara::window(5) + RamPara::WIN_SOURCE, 0x8000 | 45);
    open();
    ASSERT_NE(preview(), nullptr);
    // The preview is placed at 2,120 on the page and is 587 by 244.
    EXPECT_EQ(preview()->geometry(), QRect(2, 120, 587, 244));
    EXPECT_EQ(previewText(QStringLiteral("win_number0")), QStringLiteral("1"));
    EXPECT_EQ(preview()->findChild<QLabel *>(QStringLiteral("win_number0"))->styleSheet(),
              QStringLiteral("background-color: #D5E5FF;"));
    // Each row shows the input name with ON or OFF, and the rectangle as [x,y]WxH with every
    // number unsigned.
    EXPECT_EQ(previewText(QStringLiteral("win_source0")), QStringLiteral("HDMI1 ON"));
    EXPECT_EQ(previewText(QStringLiteral("win_rect0")), QStringLiteral("[0,0]1920x1080"));
    EXPECT_EQ(previewText(QStringLiteral("win_source1")), QStringLiteral("HDMI2_Crop3 ON"));
    EXPECT_EQ(previewText(QStringLiteral("win_source4")), QStringLiteral("DVI OFF"));
    EXPECT_EQ(previewText(QStringLiteral("win_rect4")), QStringLiteral("[65535,7]100x50"));
    // A source that names no input leaves the name empty but keeps the space and then ON or OFF.
    EXPECT_EQ(previewText(QStringLiteral("win_source2")), QStringLiteral(" ON"));
    EXPECT_EQ(previewText(QStringLiteral("win_source3")), QStringLiteral(" OFF"));
    EXPECT_EQ(previewText(QStringLiteral("win_source5")), QStringLiteral(" ON"));
    EXPECT_EQ(preview()->findChild<QLabel *>(QStringLiteral("win_number4"))->geometry(), QRect(300, 6 + 48, 45, 45));
    EXPECT_EQ(preview()->findChild<QLabel *>(QStringLiteral("win_rect4"))->geometry(), QRect(355, 30 + 45, 470, 20));
    // Captions off: window rows only.
    EXPECT_EQ(preview()->findChild<QLabel *>(QStringLiteral("caption_text")), nullptr);
}

TEST_F(CustomModeTest, TheCaptionShowsThreeLinesAndABrokenFileShowsNoneAndStays)
{
    // Only slots 0 and 15 are stored, both with captions on. The page opens on slot 0, whose file
    // is MO01.json.
    for (int s : {0, 15})
        setSlotU16(storeSlot(s), RamPara::OSD_ENABLE, 1);
    // Slot 16 reads MO10.json.
    ASSERT_TRUE(writeRootFile("/data/modes/MO10.json", captionFile("[\"one\\ntwo\\nthree\\nfour\\nfive\"]")));
    // Cut after 60 characters, the JSON cannot be parsed. The page then shows no caption lines and
    // leaves the file in place.
    const std::string broken = captionFile("[\"one\"]").substr(0, 60);
    ASSERT_TRUE(writeRootFile("/data/modes/MO01.json", broken));
    open();
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->findChild<QLabel *>(QStringLiteral("caption_text")), nullptr);
    EXPECT_EQ(preview()->findChild<QLabel *>(QStringLiteral("caption_values")), nullptr);
    EXPECT_TRUE(rootFileExists("/data/modes/MO01.json"));

    pickTile(15);
    ASSERT_NE(preview(), nullptr);
    QLabel *caption = preview()->findChild<QLabel *>(QStringLiteral("caption_text"));
    ASSERT_NE(caption, nullptr);
    // Of the five caption lines only the first three are shown. The style takes the file's two
    // colours, and the values line names effect 4 as "move left".
    EXPECT_EQ(caption->text(), QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(caption->styleSheet(), QStringLiteral("background-color:#102030;color:#FFEE00;"));
    EXPECT_EQ(previewText(QStringLiteral("caption_values")),
              QStringLiteral("osd [x:10,y:20,w:300,h:64] font size:16*24\nspace [h:3,v:4] char[x:1,y:2] speed:7,effect:move left"));

    // A missing file: no caption lines either.
    QFile::remove(platform::Paths::map(QStringLiteral("/data/modes/MO10.json")));
    pickTile(15);
    EXPECT_EQ(preview()->findChild<QLabel *>(QStringLiteral("caption_text")), nullptr);
}

TEST(ModePreviewTest, CaptionValuesEffectsAndColours)
{
    // captionText keeps at most three lines and keeps an empty line among them.
    OMENU_PARA c;
    c.texts = "a\n\nc";
    EXPECT_EQ(ModePreview::captionText(c), QStringLiteral("a\n\nc"));
    c.texts = "1\n2\n3\n4";
    EXPECT_EQ(ModePreview::captionText(c), QStringLiteral("1\n2\n3"));
    // Effects 2, 3 and 5 move up, down and right, and 4 moves left as in the caption test. 0, 1, 6
    // and a negative value read static.
    struct {
        int effect;
        const char *en;
    } effects[] = {{0, "effect:static"}, {1, "effect:static"}, {2, "effect:move up"}, {3, "effect:move down"},
                   {5, "effect:move right"}, {6, "effect:static"}, {-1, "effect:static"}};
    // With mask 0x1F all five languages are offered, so setting g_language alone picks the text.
    g_lcd_lang_valid = 0x1F;
    g_language = 1;
    for (auto e : effects) {
        c.effect = e.effect;
        EXPECT_TRUE(ModePreview::captionValues(c).endsWith(QString::fromLatin1(e.en))) << e.effect;
    }
    // Numbers are shown unsigned.
    c.x = -1;
    EXPECT_TRUE(ModePreview::captionValues(c).startsWith(QStringLiteral("osd [x:4294967295,"))) << ModePreview::captionValues(c).toStdString();
    // Russian and Vietnamese use the English values; Chinese its own.
    g_language = 2;
    EXPECT_TRUE(ModePreview::captionValues(c).contains(QStringLiteral("font size:")));
    g_language = 0;
    EXPECT_TRUE(ModePreview::captionValues(c).contains(QString::fromUtf8("字体大小:")));
    g_language = 1;
    // Colours: six hex digits after the prefix, else left out of the style.
    struct {
        const char *back, *text, *style;
    } colours[] = {{"0x00FF80", "0xabcdef", "background-color:#00FF80;color:#abcdef;"},
                   {"FF0000", "0x000000", "color:#000000;"},
                   {"0x0000FF;}QLabel{font:99px", "0x123", ""}};
    for (auto k : colours) {
        c.backpara_color = k.back;
        c.font_color = k.text;
        EXPECT_EQ(ModePreview::captionStyle(c), QString::fromLatin1(k.style)) << k.back;
    }
    // colorStyle gives one of seven fixed background colours by index.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ModePreview::colorStyle(i),
                  QStringLiteral("background-color: %1;")
                      .arg(QString::fromLatin1(
                          (const char *[]){"#D5E5FF", "#D4FC79", "#FC9D79", "#7E9AC9", "#32CC4C", "#4777FF", "#CCCCCC"}[i])));
}

TEST_F(CustomModeTest, FixedTextsFollowTheLanguage)
{
    struct {
        int language;
        const char *title, *del, *use, *using_, *blank;
    } cases[] = {
        {0, "用户模式", "删除", "调用", "使用中", "未保存用户模式数据"},
        {1, "User mode", "Delete", "Invoke", "Using", "Usermode does not exist"},
        {2, "Слот", "Удалить", "Вызвать", "Использовать", "Данные не сохранены"},
        {3, "Chế độ người dùng", "Xoá bỏ", "Dùng", "sử dụng", "Chế độ không được lưu"},
        {4, "用戶模式", "删除", "調用", "使用中", "未保存用戶模式數據"},
    };
    open();
    // Each language retitles the title, both action buttons and both info lines without reopening
    // the page.
    for (auto c : cases) {
        g_language = uint32_t(c.language);
        page->language_changed();
        EXPECT_EQ(text("label_title"), QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(button("Button_delete")->text(), QString::fromUtf8(c.del)) << c.language;
        EXPECT_EQ(button("Button_use")->text(), QString::fromUtf8(c.use)) << c.language;
        EXPECT_EQ(text("label_using"), QString::fromUtf8(c.using_)) << c.language;
        EXPECT_EQ(text("label_blank"), QString::fromUtf8(c.blank)) << c.language;
    }
}

// The "Using" text ends in a soft hyphen in Chinese; the tile's badge and the
// info line both show it without the mark (Qt would draw it as a "-").
TEST_F(CustomModeTest, TheUsingMarksShowNoClosingHyphen)
{
    // Mode 5 is current and stored, so in every language the badge shows on tile 4. The page is
    // opened fresh for each language.
    const char *const expected[5] = {"使用中", "Using", "Использовать", "sử dụng", "使用中"};
    storeSlot(4);
    block().setU16(RamPara::CURRENT_MODE, 5);
    settle();
    for (int language = 0; language < 5; ++language) {
        g_language = uint32_t(language);
        open();
        ASSERT_FALSE(badge()->isHidden()) << language;
        EXPECT_EQ(badge()->text(), QString::fromUtf8(expected[language])) << language;
        EXPECT_EQ(text("label_using"), QString::fromUtf8(expected[language])) << language;
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(CustomModeTest, BackReturnsToTheMainMenu)
{
    // Opening makes this page the focus. Back destroys it, clears g_custommode and returns focus
    // to the main window it was opened from.
    open();
    EXPECT_EQ(g_page_focus.load(), PageId::CustomMode);
    button("Button_back")->click();
    flushDeletes();
    EXPECT_EQ(g_custommode, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::MainWindow);
}

} // namespace
