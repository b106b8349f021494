// The settings menu: its eight buttons by language, and the access-code
// prompt in front of the window-layout page.
#include "gui_fixture.h"

#include "core/access_code.h"
#include "core/config_engine.h"
#include "gui/picture/imagelayout.h"
#include "gui/system/option.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The fixture opens the settings menu from the main window, with the image-layout prompt switched
// on through g_imagelayoutpassword.
class OptionTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The settings as the program loads them at start, then the prompt on.
        ConfigEngine::destroyInstance();
        ConfigEngine::pInstance();
        g_imagelayoutpassword = QStringLiteral("Yes");
        menu = PageFrame::open(g_option, PageId::MainWindow);
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        ConfigEngine::destroyInstance();
    }

    NumberKeyboard *keypad() const { return menu->keypad(); }
    // Keys are found by object name, such as Button4 or Button_ok, and clicked.
    void press(const char *key) { keypad()->findChild<QPushButton *>(QString::fromLatin1(key))->click(); }
    // Types `digits` on the menu's keypad and confirms.
    void typeAndConfirm(const std::string &digits)
    {
        for (char d : digits)
            press((std::string("Button") + d).c_str());
        press("Button_ok");
    }
    QString keypadDisplay() const { return keypad()->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text(); }
    QString keypadTitle() const { return keypad()->findChild<QLabel *>(QStringLiteral("label"))->text(); }
    QString icon(const char *button) const
    {
        return menu->findChild<QPushButton *>(QString::fromLatin1(button))->property("png").toString();
    }

    Option *menu = nullptr;
};

// Only the exact string No skips the prompt. Other cases of No, a trailing space, Yes and empty
// all show the keypad and keep the focus on Option.
TEST_F(OptionTest, OnlyTheExactNoOpensTheLayoutPageWithoutAPrompt)
{
    struct {
        const char *setting;
        bool prompt;
    } cases[] = {{"No", false}, {"no", true}, {"NO", true}, {"Yes", true}, {"", true}, {"No ", true}};
    for (auto c : cases) {
        g_imagelayoutpassword = QString::fromLatin1(c.setting);
        g_page_focus = PageId::Option;
        menu->findChild<QPushButton *>(QStringLiteral("image_layout"))->click();
        EXPECT_EQ(keypad()->isVisible(), c.prompt) << c.setting;
        EXPECT_EQ(g_imagelayout != nullptr, !c.prompt) << c.setting;
        EXPECT_EQ(g_page_focus.load(), c.prompt ? PageId::Option : PageId::ImageLayout) << c.setting;
        // A page that opened is closed again, and the keypad is hidden, so each case starts from
        // the bare menu.
        if (g_imagelayout)
            g_imagelayout->on_Button_back_clicked();
        keypad()->hide();
        flushDeletes();
    }
}

// The default codes are 417 and 952. Longer, shorter or prefixed variants fail, except a leading
// zero, which the keypad drops. The keypad closes after OK whether the code matched or not.
TEST_F(OptionTest, TheDefaultCodesOpenTheLayoutPageAndNothingElseDoes)
{
    struct {
        const char *typed;
        bool opens;
    } cases[] = {
        {"", false},    {"417", true},  {"952", true},  {"0417", true},  // the keypad drops a leading zero
        {"4170", false}, {"1417", false}, {"41", false}, {"9520", false}, {"124", false},
    };
    for (auto c : cases) {
        g_page_focus = PageId::Option;
        menu->on_image_layout_clicked();
        ASSERT_TRUE(keypad()->isVisible()) << c.typed;
        typeAndConfirm(c.typed);
        EXPECT_FALSE(keypad()->isVisible()) << c.typed;
        EXPECT_EQ(g_imagelayout != nullptr, c.opens) << c.typed;
        EXPECT_EQ(g_page_focus.load(), c.opens ? PageId::ImageLayout : PageId::Option) << c.typed;
        // A wrong code shows no notice.
        EXPECT_FALSE(g_tip && g_tip->isVisible()) << c.typed;
        if (g_imagelayout) {
            g_imagelayout->on_Button_back_clicked();
            // Backing out of the layout page returns the focus to the settings menu.
            EXPECT_EQ(g_page_focus.load(), PageId::Option);
        }
        flushDeletes();
    }
}

TEST_F(OptionTest, ThePromptShowsOneStarPerDigitAndTheSettingsHoldNoCode)
{
    // Three digits show as three stars, never as the digits themselves.
    menu->on_image_layout_clicked();
    EXPECT_EQ(keypadDisplay(), QString());
    for (const char *key : {"Button9", "Button5", "Button2"})
        press(key);
    EXPECT_EQ(keypadDisplay(), QStringLiteral("***"));
    EXPECT_EQ(keypadTitle(), QStringLiteral("key"));
    press("Button_ok");
    EXPECT_NE(g_imagelayout, nullptr);

    // The settings file keeps hashes only, owner-readable.
    ConfigEngine::destroyInstance();
    const QString path = QString::fromStdString(root.file("/data/configs/tcpip.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString codeLine;
    for (const QString &l : lines)
        if (l.startsWith(QLatin1String("ImageLayoutCode=")))
            codeLine = l;
    ASSERT_FALSE(codeLine.isEmpty()) << text.toStdString();
    // The first 16 characters are ImageLayoutCode=, which mid(16) skips. The quotes are removed,
    // and the rest must split on a space into exactly two entries, one per default code.
    const QStringList entries = codeLine.mid(16).remove(QLatin1Char('"')).split(QLatin1Char(' '));
    ASSERT_EQ(entries.size(), 2) << codeLine.toStdString();
    for (const QString &e : entries) {
        const QStringList part = e.split(QLatin1Char(':'));
        // Each entry has four colon-separated fields, starting with pbkdf2-sha256. No field may be
        // a plain code.
        ASSERT_EQ(part.size(), 4) << e.toStdString();
        EXPECT_EQ(part[0], QStringLiteral("pbkdf2-sha256"));
        for (const QString &p : part)
            EXPECT_TRUE(p != QLatin1String("417") && p != QLatin1String("952")) << e.toStdString();
    }
    // No group or other read or write bit may be set on the file.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST_F(OptionTest, ChangedCodesReplaceTheDefaults)
{
    // Storing a new code list replaces both defaults. Afterwards 417 and 952 are refused and only
    // 2468 opens the page.
    ASSERT_TRUE(AccessCode(ConfigItem::ImageLayoutCode).set({QStringLiteral("2468")}));
    struct {
        const char *typed;
        bool opens;
    } cases[] = {{"417", false}, {"952", false}, {"2468", true}};
    for (auto c : cases) {
        g_page_focus = PageId::Option;
        menu->on_image_layout_clicked();
        typeAndConfirm(c.typed);
        EXPECT_EQ(g_imagelayout != nullptr, c.opens) << c.typed;
        if (g_imagelayout)
            g_imagelayout->on_Button_back_clicked();
        flushDeletes();
    }
}

// Language changes swap the title, three button images, the chart size and the prompt title.
// Russian is the only listed language with its own prompt word. Mask 0x1B, where bit 2 is clear,
// turns Russian into English throughout.
TEST_F(OptionTest, TitleImagesAndPromptFollowTheLanguageWithEnglishAsFallBack)
{
    struct {
        int language;
        uint32_t valid;
        const char *title;
        const char *outputSet;
        const char *advance;
        const char *testChart;
        QSize chartSize;
        const char *prompt;
    } cases[] = {
        {0, 0x1F, "设置", ":/png/output_set.png", ":/png/AdvanceButton.png", ":/png/test_chart.png", {84, 98}, "key"},
        {1, 0x1F, "Setting", ":/png/en_output_set.png", ":/png/en_advance_option.png", ":/png/en_test_chart.png",
         {140, 98}, "key"},
        {2, 0x1F, "Настройки", ":/png/ru_output_set.png", ":/png/ru_AdvanceButton.png", ":/png/ru_test_chart.png",
         {112, 98}, "Пароль"},
        {3, 0x1F, "Cài đặt", ":/png/vn_output_set.png", ":/png/vn_AdvanceButton.png", ":/png/vn_test_chart.png",
         {156, 98}, "key"},
        {4, 0x1F, "設置", ":/png/tn_output_set.png", ":/png/tn_AdvanceButton.png", ":/png/tn_test_chart.png",
         {84, 98}, "key"},
        // Russian chosen but not offered: English everywhere.
        {2, 0x1B, "Setting", ":/png/en_output_set.png", ":/png/en_advance_option.png", ":/png/en_test_chart.png",
         {140, 98}, "key"},
    };
    for (auto c : cases) {
        g_language = uint32_t(c.language);
        g_lcd_lang_valid = c.valid;
        menu->language_changed();
        EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("label_title"))->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(icon("output_set"), QString::fromLatin1(c.outputSet)) << c.language;
        EXPECT_EQ(icon("AdvanceButton"), QString::fromLatin1(c.advance)) << c.language;
        EXPECT_EQ(icon("test_chart"), QString::fromLatin1(c.testChart)) << c.language;
        EXPECT_EQ(menu->findChild<QPushButton *>(QStringLiteral("test_chart"))->iconSize(), c.chartSize) << c.language;
        // The smart-mapping button's colour is the same in every language.
        EXPECT_EQ(menu->findChild<QPushButton *>(QStringLiteral("smart_mapping"))->styleSheet(),
                  QStringLiteral("background-color: rgb(33, 36, 53)"));
        menu->on_image_layout_clicked();
        EXPECT_EQ(keypadTitle(), QString::fromUtf8(c.prompt)) << c.language;
        // The prompt is hidden so the next case opens it again in its new language.
        keypad()->hide();
    }
}

TEST_F(OptionTest, TheIdleTimeOutClosesThePromptWithTheMenu)
{
    menu->on_image_layout_clicked();
    QPointer<NumberKeyboard> prompt = keypad();
    ASSERT_TRUE(prompt->isVisible());
    // The menu returns to the main window after 300 idle ticks, before the 600-tick auto-lock.
    g_back_to_mainwindow_time = 300;
    g_auto_lock_time = 600;
    lcd_touch::pInstance()->reopen();
    ticks(1);  // takes up a touch an earlier press left behind
    // The idle count starts from 0 here. 301 ticks take it past the 300-tick limit.
    g_untouched_time = 0;
    ticks(301);
    // Hidden at once, not only when the menu is deleted.
    EXPECT_TRUE(!prompt || !prompt->isVisible());
    flushDeletes();
    EXPECT_EQ(g_option, nullptr);
    // The prompt is owned by the menu, so deleting the menu also nulls this QPointer.
    EXPECT_EQ(prompt, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::MainWindow);
}

TEST_F(OptionTest, UsbScanFilesAreRegularFilesEndingInJxfile)
{
    // Only a.jxfile and b.v2.jxfile count. A directory, a symlink, the upper-case JXFILE, a name
    // ending .bak, and ejxfile with no dot before the suffix are all left out.
    const QString dir = platform::Paths::map(QStringLiteral("/mnt/usb1/"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("sub.jxfile")));
    for (const char *name : {"a.jxfile", "b.v2.jxfile", "c.JXFILE", "d.jxfile.bak", "ejxfile"}) {
        QFile f(dir + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("a.jxfile"), dir + QStringLiteral("link.jxfile")));
    EXPECT_EQ(Option::get_file_list_usbpath(), 2);  // a.jxfile and b.v2.jxfile
}

} // namespace
