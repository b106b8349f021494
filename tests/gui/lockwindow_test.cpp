// The status home screen: the tiles for windows on and off, with and without
// signal, crops, names from the name file (plain text), the top band, and
// leaving to the main menu.
#include "gui_fixture.h"

#include "gui/lockwindow.h"
#include "platform/paths.h"
#include "text_fit_check.h"

#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// Fixture whose SetUp leaves the block every test here starts from: inputs 3 and 2 with pictures,
// windows 0 to 3 set up as open, crop or closed, and an LED size, brightness and contrast for the
// top band.
class LockWindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RAM_PARA_BLOCK &b = block();
        b.setU16(RamPara::LED_WIDTH, 1920);
        b.setU16(RamPara::LED_HEIGHT, 1080);
        b.setU16(RamPara::BRIGHTNESS, 80);
        b.setU16(RamPara::CONTRAST, 50);
        // Input 3 carries 1920x1080 at 60 and input 2 carries 1280x720 at 50; the tile tables
        // expect source code 3 to read HDMI2 and code 2 to read HDMI1 with these summaries.
        summary(3, 1920, 1080, 60);
        summary(2, 1280, 720, 50);
        window(0, 0, 3);                    // window 0 counts as open even when off
        crop(2, 0x8203, 640, 480);          // input 3, crop 3, in record 2
        // Bit 15 is set in window 1's source word, so its low bits (2) pick crop record 2 rather
        // than an input.
        window(1, 1, 0x8000 | 2);
        window(2, 2, 2);                    // on word 2: not open on this screen
        window(3, 1, 2);
        model->ram_para_shadow = model->ram_para;
    }
    // Summary layout as written here: width at +0, height at +2 and refresh rate at +4, each a
    // 16-bit word; a zero width or refresh turns the tile to No signal (see the no width and no
    // refresh cases).
    void summary(int input, int w, int h, int hz)
    {
        const size_t s = RamPara::inputSummary(input);
        block().setU16(s, uint16_t(w));
        block().setU16(s + 2, uint16_t(h));
        block().setU16(s + 4, uint16_t(hz));
    }
    // Whether an on value counts as open is up to the screen: 1 opens window 1, 2 leaves window 2
    // closed, and 0 still opens window 0.
    void window(int w, uint16_t on, uint16_t source)
    {
        block().setU16(RamPara::window(w) + RamPara::WIN_ON, on);
        block().setU16(RamPara::window(w) + RamPara::WIN_SOURCE, source);
    }
    // The member form writes the fixture's block; the static form takes any block, so the
    // captureless lambdas in the case tables can write crop records. In the ids used here, bit 15
    // marks a record in use, the high byte's low bits pick the crop (0x80 crop 1, 0x82 crop 3) and
    // the low byte is the input code.
    void crop(int k, uint16_t id, int w, int h) { crop(block(), k, id, w, h); }
    static void crop(RAM_PARA_BLOCK &b, int k, uint16_t id, int w, int h)
    {
        const size_t r = RamPara::cropRecord(k);
        b.setU16(r, id);
        b.setU16(r + RamPara::CROP_W, uint16_t(w));
        b.setU16(r + RamPara::CROP_H, uint16_t(h));
    }
    // Window w, open, shows `source`, while input 0 carries 1920x1080@60.
    static void noInput(RAM_PARA_BLOCK &b, int w, uint16_t source)
    {
        b.setU16(RamPara::window(w) + RamPara::WIN_ON, 1);
        b.setU16(RamPara::window(w) + RamPara::WIN_SOURCE, source);
        // Input 0 gets a full picture, so a tile that fell back to input 0 for an unknown source
        // would read 1920x1080@60Hz instead of No signal.
        b.setU16(RamPara::inputSummary(0), 1920);
        b.setU16(RamPara::inputSummary(0) + 2, 1080);
        b.setU16(RamPara::inputSummary(0) + 4, 60);
    }
    void writeAlias(const QByteArray &json)
    {
        QFile f(platform::Paths::map(QStringLiteral("/data/configs/alias.json")));
        // ASSERT_TRUE in a void helper leaves only this helper on failure; the calling test goes
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // f closes when it goes out of scope at the end of the helper, so the text is on disk
        // before the next screen() reads it.
        f.write(json);
    }
    // A new screen per check: tiles show the block as it stood when the screen was built, and a
    // built screen picks up later changes through syncUpdate.
    std::unique_ptr<LockWindow> screen()
    {
        return std::make_unique<LockWindow>();
    }
    static QString text(LockWindow *lw, const QString &name)
    {
        QLabel *l = lw->tileFrame()->findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    static bool frozen(LockWindow *lw, int i)
    {
        QLabel *n = lw->tileFrame()->findChild<QLabel *>(QStringLiteral("tile_number_%1").arg(i));
        // The freeze mark is a child label named tile_freeze inside the tile's number label; a
        // missing number label counts as not frozen.
        return n && n->findChild<QLabel *>(QStringLiteral("tile_freeze"));
    }
};

TEST_F(LockWindowTest, TilesForWindowsOnAndOffWithAndWithoutSignal)
{
    // Each case applies change to the SetUp block, builds a screen and checks one window's tile.
    // From the rows: BLACKOUT 1 turns the status to Black and BLACKOUT 2 adds the freeze mark; a
    // window's flags word uses bit 0 for black and bit 1 for freeze, so 3 gives both.
    struct Case {
        const char *name;
        std::function<void(RAM_PARA_BLOCK &)> change;
        int window;
        const char *source, *status;
        bool freeze;
    } cases[] = {
        {"input", [](RAM_PARA_BLOCK &) {}, 0, "HDMI2", "1920x1080@60Hz", false},
        {"crop", [](RAM_PARA_BLOCK &) {}, 1, "HDMI2_Crop3", "640x480@60Hz", false},
        {"closed window", [](RAM_PARA_BLOCK &) {}, 2, "", "Close", false},
        {"other input", [](RAM_PARA_BLOCK &) {}, 3, "HDMI1", "1280x720@50Hz", false},
        {"closed window off", [](RAM_PARA_BLOCK &) {}, 4, "", "Close", false},
        {"no refresh", [](RAM_PARA_BLOCK &b) { b.setU16(RamPara::inputSummary(3) + 4, 0); }, 0, "HDMI2", "No signal", false},
        {"no width", [](RAM_PARA_BLOCK &b) { b.setU16(RamPara::inputSummary(3), 0); }, 0, "HDMI2", "No signal", false},
        {"output black", [](RAM_PARA_BLOCK &b) { b.setU16(RamPara::BLACKOUT, 1); }, 1, "HDMI2_Crop3", "Black", false},
        {"output frozen", [](RAM_PARA_BLOCK &b) { b.setU16(RamPara::BLACKOUT, 2); }, 3, "HDMI1", "1280x720@50Hz", true},
        {"window black and frozen",
         [](RAM_PARA_BLOCK &b) { b.setU16(RamPara::window(0) + RamPara::WIN_FLAGS, 3); }, 0, "HDMI2", "Black", true},
        {"window frozen", [](RAM_PARA_BLOCK &b) { b.setU16(RamPara::window(3) + RamPara::WIN_FLAGS, 2); }, 3, "HDMI1",
         "1280x720@50Hz", true},
        // A source word that names no input: no name and no signal, even
        // while input 0 has a picture.
        {"code above 5", [](RAM_PARA_BLOCK &b) { noInput(b, 3, 6); }, 3, "", "No signal", false},
        {"code 0xFF", [](RAM_PARA_BLOCK &b) { noInput(b, 0, 0xFF); }, 0, "", "No signal", false},
        {"crop of an input above 5",
         [](RAM_PARA_BLOCK &b) {
             // Record 4 is a crop of input code 7 (0x8207: in use, crop 3, input 7), a code with
             // no input name.
             crop(b, 4, 0x8207, 640, 480);
             // Window 1 points at that record with bit 15 set in its source word.
             noInput(b, 1, 0x8000 | 4);
         },
         1, "", "No signal", false},
        {"crop record past the table", [](RAM_PARA_BLOCK &b) { noInput(b, 1, 0x8000 | 45); }, 1, "", "No signal",
         false},
        {"no input, output black",
         [](RAM_PARA_BLOCK &b) {
             // Source code 6 alone gives No signal; the output blackout then makes Black win over
             // it.
             noInput(b, 3, 6);
             b.setU16(RamPara::BLACKOUT, 1);
         },
         3, "", "Black", false},
    };
    const RAM_PARA_BLOCK base = block();
    for (const Case &c : cases) {
        // Restoring the SetUp block before each change keeps cases apart; without it the BLACKOUT
        // of output black would also blacken every later case.
        block() = base;
        c.change(block());
        auto lw = screen();
        const QString i = QString::number(c.window);
        EXPECT_EQ(text(lw.get(), "tile_source_" + i), QString::fromLatin1(c.source)) << c.name;
        EXPECT_EQ(text(lw.get(), "tile_status_" + i), QString::fromLatin1(c.status)) << c.name;
        EXPECT_EQ(frozen(lw.get(), c.window), c.freeze) << c.name;
        // Tile numbers count from 1: window 0's tile reads "1".
        EXPECT_EQ(text(lw.get(), "tile_number_" + i), QString::number(c.window + 1)) << c.name;
    }
}

TEST_F(LockWindowTest, CropTilesShowTheCropTheWindowNamesWhateverTheTableOrder)
{
    // Records in another order than the crop numbers, another input's crop
    // between them, and a record no longer in use.
    crop(5, 0x8203, 640, 360);    // input 3, crop 3
    crop(6, 0x8003, 1280, 720);   // input 3, crop 1
    crop(7, 0x8103, 800, 600);    // input 3, crop 2
    crop(8, 0x8002, 320, 240);    // input 2, crop 1
    crop(9, 0x0103, 100, 100);    // deleted
    // Window 1 points at each record in turn with 0x8000 | entry. The status takes the crop's size
    // with its input's rate: record 8 crops input 2, so 320x240 at input 2's 50 Hz. Record 9 lacks
    // bit 15, so the tile shows its input code 3 as HDMI2 with No signal, although input 3 carries
    // a picture.
    struct Case {
        int entry;
        const char *source, *status;
    } cases[] = {
        {5, "HDMI2_Crop3", "640x360@60Hz"},
        {6, "HDMI2_Crop1", "1280x720@60Hz"},
        {7, "HDMI2_Crop2", "800x600@60Hz"},
        {8, "HDMI1_Crop1", "320x240@50Hz"},
        {9, "HDMI2", "No signal"},
    };
    for (const Case &c : cases) {
        // Only window 1's source word changes between rounds; the crop records written above stay.
        window(1, 1, uint16_t(0x8000 | c.entry));
        auto lw = screen();
        EXPECT_EQ(text(lw.get(), "tile_source_1").toStdString(), c.source) << c.entry;
        EXPECT_EQ(text(lw.get(), "tile_status_1").toStdString(), c.status) << c.entry;
    }
}

// Points are written as a tile offset (390 across, 110 or 220 down) plus a spot inside the tile;
// the status boxes are 206 wide, the width source names are elided to below.
TEST_F(LockWindowTest, TileColoursAndPlaces)
{
    auto lw = screen();
    lw->show();
    const QImage img = lw->tileFrame()->grab().toImage();
    EXPECT_EQ(img.pixelColor(40, 25), QColor("#867AE9"));
    EXPECT_EQ(img.pixelColor(390 + 40, 25), QColor("#EBA83A"));
    EXPECT_EQ(img.pixelColor(390 + 40, 220 + 25), QColor("#FC5404"));
    QLabel *status = lw->tileFrame()->findChild<QLabel *>(QStringLiteral("tile_status_2"));
    EXPECT_EQ(status->geometry(), QRect(180, 110 + 50, 206, 25));
    status = lw->tileFrame()->findChild<QLabel *>(QStringLiteral("tile_status_3"));
    EXPECT_EQ(status->geometry(), QRect(390 + 180, 110 + 65, 206, 25));
}

TEST_F(LockWindowTest, NamesFromTheNameFileArePlainAndElided)
{
    // Names come from namelist.source entries whose id is the source code (3 for window 0); a name
    // is used only when valid is "on" and the name is not empty, markup shows literally, crop
    // names never replace the crop text, and a file that is not JSON leaves HDMI2.
    struct Case {
        const char *json;
        QString expected;
    } cases[] = {
        {R"({"namelist":{"source":[{"id":3,"valid":"on","name":"Camera"}]}})", "Camera"},
        {R"({"namelist":{"source":[{"id":3,"valid":"on","name":"Camera"}],"crop":[{"id":2,"valid":"on","name":"Left"}]}})",
         "Camera"},
        {R"({"namelist":{"source":[{"id":3,"valid":"off","name":"Camera"}]}})", "HDMI2"},
        {R"({"namelist":{"source":[{"id":3,"valid":"on","name":""}]}})", "HDMI2"},
        {R"({"namelist":{"source":[{"id":3,"valid":"on","name":"<b>x</b><img src=\"/etc/passwd\">"}]}})",
         "<b>x</b><img src=\"/etc/passwd\">"},
        {"not json at all", "HDMI2"},
    };
    for (const Case &c : cases) {
        writeAlias(c.json);
        auto lw = screen();
        QLabel *l = lw->tileFrame()->findChild<QLabel *>(QStringLiteral("tile_source_0"));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        // The expected text is elided the way the screen must: to 206 pixels in the label's own
        // font, so short names compare unchanged.
        EXPECT_EQ(l->text(), QFontMetrics(l->font()).elidedText(c.expected, Qt::ElideRight, 206)) << c.json;
        // Crops never show a name.
        EXPECT_EQ(text(lw.get(), "tile_source_1"), "HDMI2_Crop3");
    }
    // Sixty W's are wider than 206 pixels, so the shown name must be cut, end with the ellipsis
    // U+2026 and fit in 206 pixels.
    const QString longName(60, QLatin1Char('W'));
    writeAlias(QStringLiteral(R"({"namelist":{"source":[{"id":3,"valid":"on","name":"%1"}]}})").arg(longName).toUtf8());
    auto lw = screen();
    QLabel *l = lw->tileFrame()->findChild<QLabel *>(QStringLiteral("tile_source_0"));
    EXPECT_TRUE(l->text().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), 206);
}

TEST_F(LockWindowTest, TopBandAndLanguages)
{
    // The mask gives the languages that may be shown: 0x07 has bit 3 clear, so language 3 falls
    // back to the English texts, while 0x1F allows languages 0 to 4.
    struct Case {
        int language;
        uint32_t mask;
        const char *size, *closed;
    } cases[] = {{0, 0x1F, "LED屏:1920 x 1080", "未开启"},
                 {1, 0x1F, "LED size:1920 x 1080", "Close"},
                 {2, 0x1F, "Размер LED:1920 x 1080", "Откл"},
                 {3, 0x1F, "Led:1920 x 1080", "Đóng"},
                 {3, 0x07, "LED size:1920 x 1080", "Close"},
                 {4, 0x1F, "LED屏:1920 x 1080", "未開啟"}};
    for (const Case &c : cases) {
        g_language = c.language;
        g_lcd_lang_valid = c.mask;
        auto lw = screen();
        lw->show();
        EXPECT_EQ(lw->findChild<QLabel *>(QStringLiteral("label_input"))->text(), QString::fromUtf8(c.size));
        EXPECT_EQ(text(lw.get(), "tile_status_2"), QString::fromUtf8(c.closed));
        // Brightness 80 and contrast 50 come straight from the SetUp block.
        EXPECT_EQ(lw->findChild<QLabel *>(QStringLiteral("label_bright"))->text(), "80");
        EXPECT_EQ(lw->findChild<QLabel *>(QStringLiteral("label_contrast"))->text(), "50");
        // Shown screen: its neighbours are visible, the volume text is not.
        EXPECT_TRUE(lw->findChild<QLabel *>(QStringLiteral("label_contrast"))->isVisible());
        EXPECT_TRUE(lw->findChild<QLabel *>(QStringLiteral("label_volume_icon"))->isVisible());
        EXPECT_FALSE(lw->findChild<QLabel *>(QStringLiteral("label_volume"))->isVisible());
    }
}

// The widest values the top band can show (LED size 65535 x 65535, address
// 255.255.255.255) and every tile text fit their boxes in every language; the
// boxes stay where they are.
TEST_F(LockWindowTest, TextsFitTheirBoxesInEveryLanguage)
{
    // 65535 is the largest 16-bit LED size; with window 4 showing No signal and window 3 Black,
    // the tiles hold every status kind of the table test at once.
    block().setU16(RamPara::LED_WIDTH, 65535);
    block().setU16(RamPara::LED_HEIGHT, 65535);
    block().setU16(RamPara::window(4) + RamPara::WIN_ON, 1);
    block().setU16(RamPara::window(4) + RamPara::WIN_SOURCE, 4);  // no signal on input 4
    block().setU16(RamPara::window(3) + RamPara::WIN_FLAGS, 1);   // black
    g_str_ip = QStringLiteral("255.255.255.255");
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        auto lw = screen();
        lw->show();
        // Every label whose text overruns its box is reported, with the language, as a separate
        // failure.
        for (const ClippedText &c : clippedTexts(lw.get()))
            ADD_FAILURE() << "language " << language << ": " << describe(c);
        // The boxes keep fixed geometry, so fitting has to come from the text, not from boxes that
        // grow.
        EXPECT_EQ(lw->findChild<QLabel *>(QStringLiteral("label_input"))->geometry(), QRect(72, 86, 255, 33));
        EXPECT_EQ(lw->findChild<QLabel *>(QStringLiteral("label_IPaddr"))->geometry(), QRect(610, 18, 170, 40));
        EXPECT_EQ(lw->findChild<QLabel *>(QStringLiteral("label_IPaddr"))->text(), "255.255.255.255");
    }
    // Cleared so later tests start without this address.
    g_str_ip.clear();
}

TEST_F(LockWindowTest, AudioIconFollowsTheAudioWindowOnly)
{
    // Window 3 is the audio window while only window 0 has the 0x80 audio byte, so the icon shows
    // closed: another window's audio byte does not count.
    block().setU16(RamPara::AUDIO_WINDOW, 3);
    block().setU8(RamPara::window(0) + RamPara::WIN_AUDIO, 0x80);
    auto lw = screen();
    auto *icon = lw->findChild<QLabel *>(QStringLiteral("label_volume_icon"));
    EXPECT_EQ(icon->property("png").toString(), ":/png/volume_close.png");
    block().setU8(RamPara::window(3) + RamPara::WIN_AUDIO, 0x80);
    // After window 3 gets 0x80, the same screen picks it up on syncUpdate without being rebuilt.
    lw->syncUpdate();
    EXPECT_EQ(icon->property("png").toString(), ":/png/volume_open.png");
    block().setU16(RamPara::AUDIO_WINDOW, 9);  // counts as window 0
    // A new screen with audio window 9 reads window 0, which still has 0x80, so the icon is open.
    auto lw2 = screen();
    EXPECT_EQ(lw2->findChild<QLabel *>(QStringLiteral("label_volume_icon"))->property("png").toString(),
              ":/png/volume_open.png");
}

TEST_F(LockWindowTest, SyncUpdateRebuildsTiles)
{
    // Opening window 2 (on word 1) must turn its Close tile into input 2's 1280x720@50Hz on the
    // same screen, along with the new brightness.
    auto lw = screen();
    EXPECT_EQ(text(lw.get(), "tile_status_2"), "Close");
    block().setU16(RamPara::window(2) + RamPara::WIN_ON, 1);
    block().setU16(RamPara::BRIGHTNESS, 33);
    lw->syncUpdate();
    // Deferred deletions run so the replaced tile frame is gone before children are counted; a
    // count of 1 shows the old frame was removed rather than kept beside the new one.
    flushDeletes();
    EXPECT_EQ(text(lw.get(), "tile_status_2"), "1280x720@50Hz");
    EXPECT_EQ(lw->findChild<QLabel *>(QStringLiteral("label_bright"))->text(), "33");
    EXPECT_EQ(lw->findChildren<QFrame *>(QStringLiteral("tile_frame")).size(), 1);
}

TEST_F(LockWindowTest, ReleaseOnBackgroundOrTilesLeavesButNotOnTheLabels)
{
    g_page_focus = 0;
    // Made with new and registered in g_lockwindow instead of through screen(): leaving clears
    // g_lockwindow once deferred deletions run, and the screen is not held in a unique_ptr here.
    LockWindow *lw = new LockWindow();
    g_lockwindow = lw;
    lw->show();
    QLabel *input = lw->findChild<QLabel *>(QStringLiteral("label_input"));
    // A press and release inside label_input must leave focus at 0 and the screen registered.
    sendPressRelease(input, input->mapToGlobal(QPoint(5, 5)), input->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(g_page_focus.load(), 0);
    EXPECT_EQ(g_lockwindow, lw);
    QFrame *tiles = lw->tileFrame();
    // A release on the tile frame sets focus 1 at once, while g_lockwindow is cleared only after
    // flushDeletes.
    sendPressRelease(tiles, tiles->mapToGlobal(QPoint(400, 300)), tiles->mapToGlobal(QPoint(400, 300)));
    EXPECT_EQ(g_page_focus.load(), 1);
    flushDeletes();
    EXPECT_EQ(g_lockwindow, nullptr);
    // The menu button leaves as well.
    lw = new LockWindow();
    g_lockwindow = lw;
    g_page_focus = 0;
    lw->show();
    lw->findChild<QPushButton *>(QStringLiteral("main_Button"))->click();
    EXPECT_EQ(g_page_focus.load(), 1);
    flushDeletes();
    EXPECT_EQ(g_lockwindow, nullptr);
}

} // namespace

#include "core/syncupdate.h"

namespace {

// The refresh dispatcher reaches the screen in front through the pages'
// registration; opening it wrote nothing, so nothing needs saving.
TEST_F(LockWindowTest, RefreshDispatcherReachesTheScreenInFront)
{
    SyncUpdate sync;
    g_page_focus = 0;
    LockWindow *lw = new LockWindow();
    g_lockwindow = lw;
    lw->show();
    EXPECT_EQ(text(lw, "tile_status_0"), "1920x1080@60Hz");
    block().setU16(RamPara::inputSummary(3) + 4, 0);  // the input lost its signal
    // Event 12 goes through the dispatcher to the page in front (focus 0, registered in
    // g_lockwindow); flushDeletes then clears the replaced tiles before the status is read.
    sync.para_sync(12);
    flushDeletes();
    EXPECT_EQ(text(lw, "tile_status_0"), "No signal");
    // Calling the slot directly leaves the same way the button click does.
    lw->on_main_Button_clicked();
    flushDeletes();
    EXPECT_EQ(g_lockwindow, nullptr);
    EXPECT_EQ(g_page_focus.load(), 1);
}

} // namespace
