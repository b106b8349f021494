// The picture quality page: sliders, "+" and "-", the colour-temperature
// type, Reset, the refresh and the texts.
#include "gui_fixture.h"

#include "core/ram_para_defaults.h"
#include "gui/picture/imagequality.h"
#include "gui/system/option.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

namespace {

// Fixture for the picture quality page. SetUp gives each field a distinct value, so a store to the
// wrong field or a shown value taken from the wrong field stands out. It then opens the settings
// page and, from it, the quality page, and zeroes the change counter.
class ImageQualityTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RAM_PARA_BLOCK &b = block();
        b.setU16(RamPara::BRIGHTNESS, 80);
        b.setU16(RamPara::CONTRAST, 50);
        b.setU16(RamPara::SHARPNESS, 10);
        b.setU16(RamPara::SATURATION, 40);
        b.setU16(RamPara::COLOR_TEMP, 2);
        // The gains differ by one each (64, 65, 66), so mixing up red, green and blue fails a
        // check.
        b.setU16(RamPara::GAIN_R, 64);
        b.setU16(RamPara::GAIN_G, 65);
        b.setU16(RamPara::GAIN_B, 66);
        // The shadow equals the block at start, so a later syncUpdate sees only changes a test
        // makes to the block afterwards.
        model->ram_para_shadow = b;
        g_page_focus = PageId::Option;
        // The settings page is opened before the quality page and focus is set to Option, so Back
        // has a menu to return to.
        option = PageFrame::open(g_option, PageId::MainWindow);
        page = PageFrame::open(g_imagequality, PageId::Option);
        // Zeroed after both pages open, so each test counts only the stores it causes itself.
        ParaHandoff::changed() = 0;
    }
    template <typename T>
    T *get(const QString &name)
    {
        // Looks the widget up by object name. EXPECT_NE is used because this function returns a
        // value. A missing name records a failure that names the widget, and returns the lookup's
        // result.
        T *w = page->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Keys build object names: "bright" gives label_bright here and horizontalSlider_bright below.
    QString shown(const char *key) { return get<QLabel>(QStringLiteral("label_") + key)->text(); }
    QSlider *slider(const char *key) { return get<QSlider>(QStringLiteral("horizontalSlider_") + key); }
    void press(const char *key, const char *which)
    {
        // For example ("red", "add") clicks Button_red_add.
        get<QPushButton>(QStringLiteral("Button_%1_%2").arg(key, which))->click();
    }
    QComboBox *combo() { return get<QComboBox>(QStringLiteral("comboBox")); }
    // Reads the 16-bit word at byte offset off in the live block.
    uint16_t word(size_t off) { return block().u16(off); }

    Option *option = nullptr;
    ImageQuality *page = nullptr;
};

TEST_F(ImageQualityTest, OpeningShowsTheBlockAndWritesNothing)
{
    const RAM_PARA_BLOCK before = block();
    EXPECT_EQ(shown("bright"), QStringLiteral("80"));
    EXPECT_EQ(slider("bright")->value(), 80);
    EXPECT_EQ(shown("saturation"), QStringLiteral("40"));
    EXPECT_EQ(shown("green"), QStringLiteral("65"));
    EXPECT_EQ(slider("blue")->value(), 66);
    EXPECT_EQ(combo()->currentIndex(), 2);
    EXPECT_EQ(combo()->count(), 4);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    // A byte-wise compare of the whole block catches a write to any field, not only the page's
    // eight.
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    // A language change rebuilds the type box without writing either.
    g_language = 2;
    // Refilling the type box in another language keeps index 2 and does not count as a choice, so
    // nothing is written.
    page->language_changed();
    EXPECT_EQ(combo()->currentIndex(), 2);
    EXPECT_EQ(combo()->itemText(2), QStringLiteral("Природный"));
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(word(RamPara::COLOR_TEMP), 2);
}

// key names the widgets, field is the block offset, start is the value the page adopts, which is
// "add" or "reduce", and stored is the expected word after one press.
struct StepCase {
    const char *key;
    size_t field;
    uint16_t start;
    const char *which;
    uint16_t stored;
};

// The quality fields clamp to 0..100 and the gains to 0..128. A press at a limit still writes and
// raises the counter.
TEST_F(ImageQualityTest, PlusAndMinusStepWithinTheRangeAndAlwaysStore)
{
    const StepCase table[] = {
        {"bright", RamPara::BRIGHTNESS, 99, "add", 100},
        {"bright", RamPara::BRIGHTNESS, 100, "add", 100},  // at the top: still stored
        {"bright", RamPara::BRIGHTNESS, 0, "reduce", 0},
        {"sharpness", RamPara::SHARPNESS, 10, "reduce", 9},
        {"contrast", RamPara::CONTRAST, 100, "add", 100},
        {"saturation", RamPara::SATURATION, 1, "reduce", 0},
        {"red", RamPara::GAIN_R, 127, "add", 128},
        {"red", RamPara::GAIN_R, 128, "add", 128},  // gains stop at 128
        {"green", RamPara::GAIN_G, 100, "add", 101},  // above the quality tab's 100
        {"blue", RamPara::GAIN_B, 0, "reduce", 0},
    };
    for (const StepCase &t : table) {
        block().setU16(t.field, t.start);
        // para_init makes the page adopt start before the press.
        page->para_init();
        ParaHandoff::changed() = 0;
        // Overwriting with 7777 after para_init shows the page steps from the value it adopted,
        // not from the block. A word equal to stored then proves the press wrote it.
        block().setU16(t.field, 7777);  // proves the store
        press(t.key, t.which);
        EXPECT_EQ(word(t.field), t.stored) << t.key << " " << t.start << " " << t.which;
        // Exactly one store per press.
        EXPECT_EQ(ParaHandoff::changed().load(), 1) << t.key;
        EXPECT_EQ(shown(t.key), QString::number(t.stored)) << t.key;
        EXPECT_EQ(slider(t.key)->value(), t.stored) << t.key;
    }
}

TEST_F(ImageQualityTest, TheButtonsRepeatWhileHeld)
{
    // Every plus and minus button tested here auto-repeats, so holding one sends repeated clicks.
    for (const char *key : {"bright", "red"}) {
        for (const char *which : {"add", "reduce"})
            EXPECT_TRUE(get<QPushButton>(QStringLiteral("Button_%1_%2").arg(key, which))->autoRepeat());
    }
    // Each repeat is a whole step that stores.
    press("red", "add");
    press("red", "add");
    press("red", "add");
    // Three clicks from the fixture's 64 give 67: each click is a full step that stores.
    EXPECT_EQ(word(RamPara::GAIN_R), 67);
}

TEST_F(ImageQualityTest, MovingASliderShowsReleasingStoresTheWholeWord)
{
    block().setU16(RamPara::BRIGHTNESS, 0x0150);  // a stray high byte from a host
    page->para_init();
    ParaHandoff::changed() = 0;
    // Moving the slider only updates the label. The block keeps 0x0150 and the counter stays 0
    // until release.
    slider("bright")->setValue(37);
    EXPECT_EQ(shown("bright"), QStringLiteral("37"));
    EXPECT_EQ(word(RamPara::BRIGHTNESS), 0x0150);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    emit slider("bright")->sliderReleased();
    // Release writes the whole 16-bit word, so 37 replaces 0x0150 including its high byte.
    EXPECT_EQ(word(RamPara::BRIGHTNESS), 37);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);

    // 120 is accepted for a gain, above the quality fields' 100 but within 128.
    slider("blue")->setValue(120);
    emit slider("blue")->sliderReleased();
    EXPECT_EQ(word(RamPara::GAIN_B), 120);
}

TEST_F(ImageQualityTest, ChoosingATypeWritesItChoosingTheStoredOneWritesNothing)
{
    // Index 2 is already the stored type, so choosing it writes nothing.
    combo()->setCurrentIndex(2);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    combo()->setCurrentIndex(3);
    EXPECT_EQ(word(RamPara::COLOR_TEMP), 3);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    ParaHandoff::changed() = 0;
    // Direct calls with -1 (an empty box), 4 (past the four entries) and 3 (equal to the stored
    // type) leave the word and the counter unchanged.
    page->on_comboBox_currentIndexChanged(-1);  // an empty box
    page->on_comboBox_currentIndexChanged(4);
    page->on_comboBox_currentIndexChanged(3);   // stored now
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(word(RamPara::COLOR_TEMP), 3);
}

TEST_F(ImageQualityTest, ResetRestoresTheDefaultsOfTheEightFields)
{
    const auto &table = default_para_ramlist();
    // Builds a word low byte first from the default list, indexed at the field offset minus 766.
    // For example bytes 0x64 then 0x00 give 100.
    auto defaultWord = [&table](size_t off) { return uint16_t(table[off - 766] | table[off - 765] << 8); };
    // The word after GAIN_B is planted so a reset that runs past the eighth field would overwrite
    // it.
    block().setU16(RamPara::GAIN_B + 2, 0x1234);  // the next field is not the page's
    get<QPushButton>(QStringLiteral("Button_reset"))->click();
    const struct {
        size_t field;
        uint16_t value;
    } defaults[] = {{RamPara::BRIGHTNESS, 100}, {RamPara::CONTRAST, 50}, {RamPara::SHARPNESS, 10},
                    {RamPara::SATURATION, 50},  {RamPara::COLOR_TEMP, 2}, {RamPara::GAIN_R, 64},
                    {RamPara::GAIN_G, 64},      {RamPara::GAIN_B, 64}};
    for (const auto &d : defaults) {
        EXPECT_EQ(word(d.field), d.value) << d.field;
        // The page's reset values must also equal the default list, so the two cannot drift apart.
        EXPECT_EQ(defaultWord(d.field), d.value) << d.field;
    }
    EXPECT_EQ(word(RamPara::GAIN_B + 2), 0x1234);
    // The whole reset counts as one store.
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    // The page shows the old values until the refresh.
    EXPECT_EQ(shown("bright"), QStringLiteral("80"));
    // Reset writes the block but leaves the labels alone; syncUpdate against the old shadow
    // redraws them.
    page->syncUpdate(1);
    EXPECT_EQ(shown("bright"), QStringLiteral("100"));
    EXPECT_EQ(shown("green"), QStringLiteral("64"));

    // Again with everything at its defaults: raised, nothing changes.
    model->ram_para_shadow = block();
    ParaHandoff::changed() = 0;
    get<QPushButton>(QStringLiteral("Button_reset"))->click();
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(word(RamPara::BRIGHTNESS), 100);
}

TEST_F(ImageQualityTest, AHostsChangeShowsAfterTheRefresh)
{
    block().setU16(RamPara::BRIGHTNESS, 23);
    block().setU16(RamPara::COLOR_TEMP, 1);
    // The block now differs from the shadow, so the refresh redraws the label, the slider and the
    // type box without storing.
    page->syncUpdate(1);
    EXPECT_EQ(shown("bright"), QStringLiteral("23"));
    EXPECT_EQ(slider("bright")->value(), 23);
    EXPECT_EQ(combo()->currentIndex(), 1);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    // Unchanged against the shadow: the page is left as it is.
    model->ram_para_shadow = block();
    slider("bright")->setValue(60);
    // The block equals the shadow, so the refresh leaves the page alone and the slider's 60 stays
    // shown.
    page->syncUpdate(1);
    EXPECT_EQ(shown("bright"), QStringLiteral("60"));
}

TEST_F(ImageQualityTest, AStoreWhileTheBlockIsHeldReturnsAtOnceAndLandsLater)
{
    {
        // While the block is held, presses queue in GuiHandoff and return at once.
        BlockHeldElsewhere held;
        press("bright", "add");
        // The second press steps from the 81 the first asked for, so the label shows 82.
        press("bright", "add");  // acts on what the first asked for
        EXPECT_EQ(GuiHandoff::pending(), 2);
        EXPECT_EQ(shown("bright"), QStringLiteral("82"));
    }
    EXPECT_EQ(word(RamPara::BRIGHTNESS), 80);
    // One tick after the hold ends applies both queued stores. The test expects the counter at 1.
    ticks(1);
    EXPECT_EQ(word(RamPara::BRIGHTNESS), 82);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

TEST_F(ImageQualityTest, TabsSwitchThePageAndTheHighlight)
{
    auto *stack = get<QStackedWidget>(QStringLiteral("stackedWidget"));
    auto *quality = get<QPushButton>(QStringLiteral("Button_quality"));
    auto *temperature = get<QPushButton>(QStringLiteral("Button_temperature"));
    // The quality tab shows first. Clicking a tab switches the stack and gives the clicked button
    // the highlighted style and the other one the plain style.
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(quality->styleSheet(), QStringLiteral("background-color:#4777FF;color:#FFFFFF"));
    temperature->click();
    EXPECT_EQ(stack->currentIndex(), 1);
    EXPECT_EQ(temperature->styleSheet(), QStringLiteral("background-color:#4777FF;color:#FFFFFF"));
    EXPECT_EQ(quality->styleSheet(), QStringLiteral("background-color:#10101C;color:#FFFFFF"));
    quality->click();
    EXPECT_EQ(stack->currentIndex(), 0);
}

TEST_F(ImageQualityTest, BackReturnsToTheSettingsMenu)
{
    page->on_Button_back_clicked();
    // The back handler deletes the page later; flushDeletes runs that deletion, after which the
    // global pointer is cleared and focus is back on Option.
    flushDeletes();
    EXPECT_EQ(g_imagequality, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::Option);
}

// offered is the language bit mask; the strings are the expected title, reset, type, red and
// brightness texts and the four type names.
struct Texts {
    int language;
    uint32_t offered;
    const char *title, *reset, *type, *red, *bright;
    const char *combo[4];
};

TEST_F(ImageQualityTest, TextsFollowTheLanguageAndItsBit)
{
    // The last row asks for language 3 with bit 3 cleared and expects English, so language n shows
    // only while bit n of g_lcd_lang_valid is set.
    const Texts table[] = {
        {0, 0x1F, "图像效果", "画质复位", "色温类型", "红色", "亮度", {"自定义", "偏暖", "自然", "偏冷"}},
        {1, 0x1F, "Image quality", "Reset", "temperature type", "Red", "Brightness", {"custom", "warm", "nature", "cool"}},
        {2, 0x1F, "Изображение", "Сбросить", "Выбор цвета", "Красный", "Яркость",
         {"Свой", "Теплый", "Природный", "Холодный"}},
        {3, 0x1F, "Chất lượng hình ảnh", "Đặt lại chất lượng hình ảnh", "Lựa chọn độ màu", "Màu đỏ", "Độ cao",
         {"Tùy chỉnh", "Màu ấm", "Tự nhiên", "Lạnh hơn"}},
        {4, 0x1F, "圖像效果", "畫質複位", "色溫類型", "紅色", "亮度", {"自定義", "偏暖", "自然", "偏冷"}},
        {3, 0x1F & ~(1u << 3), "Image quality", "Reset", "temperature type", "Red", "Brightness",
         {"custom", "warm", "nature", "cool"}},
    };
    for (const Texts &t : table) {
        g_language = uint8_t(t.language);
        g_lcd_lang_valid = t.offered;
        page->language_changed();
        EXPECT_EQ(get<QLabel>(QStringLiteral("label_title"))->text(), QString::fromUtf8(t.title)) << t.language;
        EXPECT_EQ(get<QPushButton>(QStringLiteral("Button_reset"))->text(), QString::fromUtf8(t.reset));
        EXPECT_EQ(get<QLabel>(QStringLiteral("label_type"))->text(), QString::fromUtf8(t.type));
        EXPECT_EQ(get<QLabel>(QStringLiteral("label_name_red"))->text(), QString::fromUtf8(t.red));
        EXPECT_EQ(get<QLabel>(QStringLiteral("label_name_bright"))->text(), QString::fromUtf8(t.bright));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(combo()->itemText(i), QString::fromUtf8(t.combo[i])) << t.language << " " << i;
        // Across all six rebuilds the type box keeps the stored index 2 and stores nothing.
        EXPECT_EQ(combo()->currentIndex(), 2);
    }
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

}  // namespace
