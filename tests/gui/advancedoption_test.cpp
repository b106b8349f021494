// The advanced settings page: navigation and its stop while a progress ring
// is up, the return time and the screen lock, the offered languages and the
// choice of one, the font presence, the texts.
#include "advanced_page_fixture.h"

#include <QFrame>
#include <QSlider>

namespace {

using AdvancedOptionTest = AdvancedPageTest;

// The outer stack opens on the LCD tab at index 0, with the timed-plan button hidden. Each case's
// previous button is the one pressed in the case before, so the loop checks that the highlight
// leaves exactly the last tab. Button_other gives index 3, Button_factory 4, and Button_LCDshow
// returns to 0.
TEST_F(AdvancedOptionTest, NavigationSwitchesSubPagesAndHighlightsTheButton)
{
    open();
    EXPECT_EQ(outer(), 0);
    EXPECT_EQ(button("Button_LCDshow")->styleSheet(), kTabSelected);
    EXPECT_TRUE(button("Button_timeplan")->isHidden());
    struct {
        const char *button;
        int index;
        const char *previous;
    } cases[] = {{"Button_other", 3, "Button_LCDshow"}, {"Button_factory", 4, "Button_other"}, {"Button_LCDshow", 0, "Button_factory"}};
    for (auto c : cases) {
        button(c.button)->click();
        EXPECT_EQ(outer(), c.index) << c.button;
        EXPECT_EQ(button(c.button)->styleSheet(), kTabSelected) << c.button;
        EXPECT_EQ(button(c.previous)->styleSheet(), kTabDeselected) << c.button;
    }
    // The factory tabs and their marker line.
    button("Button_factory")->click();
    // Inside the factory page, the reset tab shows inner page 1 and puts the 305-wide marker line
    // at x 305. The language tab shows page 0 and moves the marker back to x 0. In each case the
    // pressed tab turns blue.
    button("Button_reset")->click();
    EXPECT_EQ(inner(), 1);
    EXPECT_EQ(page->findChild<QFrame *>(QStringLiteral("line_choose"))->geometry(), QRect(305, 57, 305, 4));
    EXPECT_EQ(button("Button_reset")->styleSheet(), QStringLiteral("color:#4777FF;"));
    button("Button_language")->click();
    EXPECT_EQ(inner(), 0);
    EXPECT_EQ(page->findChild<QFrame *>(QStringLiteral("line_choose"))->geometry(), QRect(0, 57, 305, 4));
    EXPECT_EQ(button("Button_language")->styleSheet(), QStringLiteral("color:#4777FF;"));
}

// The timed plan: reached only through its slot (its navigation button is
// hidden); two tabs with their marker line over an inner stack of two empty
// pages, which both tabs show the first of.
TEST_F(AdvancedOptionTest, TheHiddenTimedPlanSubPageHasTwoTabsOverTwoEmptyPages)
{
    open();
    // Slot 2 of the outer stack is the timed plan; the ASSERT pins it by object name before its
    // children are looked up.
    QWidget *plan = page->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->widget(2);
    ASSERT_EQ(plan->objectName(), QStringLiteral("page_3"));
    auto *inner3 = plan->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_3"));
    QFrame *marker = plan->findChild<QFrame *>(QStringLiteral("line_choose_2"));
    QPushButton *planTab = plan->findChild<QPushButton *>(QStringLiteral("Button_plan"));
    QPushButton *switchTab = plan->findChild<QPushButton *>(QStringLiteral("Button_switch"));
    ASSERT_NE(inner3, nullptr);
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(planTab, nullptr);
    ASSERT_NE(switchTab, nullptr);
    ASSERT_EQ(inner3->count(), 2);
    EXPECT_EQ(inner3->widget(0)->objectName(), QStringLiteral("page_8"));
    EXPECT_EQ(inner3->widget(1)->objectName(), QStringLiteral("page_9"));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(inner3->widget(i)->findChildren<QWidget *>().isEmpty()) << i;
    EXPECT_EQ(inner3->currentIndex(), 1) << "the form leaves the plan's stack on its second page";
    EXPECT_TRUE(button("Button_timeplan")->isHidden());

    // Calling the slot directly is the only way in, because Button_timeplan stays hidden. It
    // switches the outer stack to 2 and moves the tab highlight the same way the other navigation
    // buttons do.
    page->on_Button_timeplan_clicked();
    EXPECT_EQ(outer(), 2);
    EXPECT_EQ(button("Button_timeplan")->styleSheet(), kTabSelected);
    EXPECT_EQ(button("Button_LCDshow")->styleSheet(), kTabDeselected);

    struct {
        QPushButton *tab, *other;
        QRect marker;
    } cases[] = {{switchTab, planTab, QRect(305, 57, 305, 4)}, {planTab, switchTab, QRect(0, 57, 305, 4)},
                 {switchTab, planTab, QRect(305, 57, 305, 4)}};
    for (auto c : cases) {
        // The stack is put back on page 1 before each click, so a click that did nothing could not
        // pass the check for page 0. Both tabs land on page 0 and differ only in the marker's x (0
        // or 305) and which tab is blue.
        inner3->setCurrentIndex(1);
        c.tab->click();
        EXPECT_EQ(inner3->currentIndex(), 0) << c.tab->objectName().toStdString();
        EXPECT_EQ(marker->geometry(), c.marker) << c.tab->objectName().toStdString();
        EXPECT_EQ(c.tab->styleSheet(), QStringLiteral("color:#4777FF;")) << c.tab->objectName().toStdString();
        EXPECT_EQ(c.other->styleSheet(), QStringLiteral("color:#FFFFFF;")) << c.tab->objectName().toStdString();
        EXPECT_EQ(outer(), 2);
    }

    struct {
        int language;
        const char *plan, *timer;
    } texts[] = {
        {0, "计划任务", "定时切换"},
        {1, "Planning Tasks", "Timer switch"},
        {2, "Расписание задач", "Расписание задач"},
        {3, "Nhiệm vụ theo lịch trình", "Kế hoạch thời gian"},
        {4, "計劃任務", "定時切換"},
    };
    // Each round sets g_language and calls language_changed, which retitles both inner tabs and
    // the hidden navigation button. The navigation button always shares the plan tab's text, and
    // in Russian the two inner tabs read the same.
    for (auto t : texts) {
        g_language = uint32_t(t.language);
        page->language_changed();
        EXPECT_EQ(planTab->text(), QString::fromUtf8(t.plan)) << t.language;
        EXPECT_EQ(switchTab->text(), QString::fromUtf8(t.timer)) << t.language;
        EXPECT_EQ(button("Button_timeplan")->text(), QString::fromUtf8(t.plan)) << t.language;
    }
}

TEST_F(AdvancedOptionTest, NavigationAndBackDoNothingWhileAProgressRingIsUp)
{
    open();
    // While g_qround_bar is set, the page refuses tab switches and Back: the outer stack stays on
    // 0, the LCD tab keeps its highlight, and the page stays registered and focused.
    QRoundProgressBar::create_qround_bar(page);
    ASSERT_NE(g_qround_bar, nullptr);
    for (const char *b : {"Button_other", "Button_factory"}) {
        button(b)->click();
        EXPECT_EQ(outer(), 0) << b;
        EXPECT_EQ(button("Button_LCDshow")->styleSheet(), kTabSelected) << b;
    }
    button("Button_back")->click();
    flushDeletes();
    EXPECT_EQ(g_advancedoption, page);
    EXPECT_EQ(g_page_focus.load(), PageId::AdvancedOption);
    // Deleting the ring clears g_qround_bar, as the ASSERT checks, and navigation and Back then
    // work again. Back destroys the page, clears g_advancedoption and hands focus to the Option
    // page.
    delete g_qround_bar;
    ASSERT_EQ(g_qround_bar, nullptr);
    button("Button_other")->click();
    EXPECT_EQ(outer(), 3);
    button("Button_back")->click();
    flushDeletes();
    EXPECT_EQ(g_advancedoption, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::Option);
}

TEST_F(AdvancedOptionTest, TheReturnTimeLabelAndTheSliderRelease)
{
    // Below 6000 ticks the label shows whole seconds, truncated, so 5999 reads 59s. From 6000 on
    // it shows minutes: whole when exact, as 12000 reads 2m, and with one decimal otherwise, as
    // 9000 reads 1.5m. 17999, just under 18000, rounds to 3.0m.
    struct {
        int ticks;
        const char *text;
    } cases[] = {{3000, "30s"}, {5999, "59s"}, {6000, "1m"}, {9000, "1.5m"}, {12000, "2m"}, {17999, "3.0m"}, {18000, "3m"}};
    for (auto c : cases)
        EXPECT_EQ(AdvancedOption::returnTimeText(c.ticks), QString::fromLatin1(c.text)) << c.ticks;
    g_back_to_mainwindow_time = 12000;
    open();
    auto *slider = page->findChild<QSlider *>(QStringLiteral("horizontalSlider"));
    EXPECT_EQ(slider->value(), 12000);
    EXPECT_EQ(label(QStringLiteral("label_time"))->text(), QStringLiteral("2m"));
    // Moving the slider retitles the label at once. g_back_to_mainwindow_time changes only when
    // sliderReleased fires, and neither step marks the parameter block changed.
    slider->setValue(9000);
    EXPECT_EQ(label(QStringLiteral("label_time"))->text(), QStringLiteral("1.5m"));
    EXPECT_EQ(g_back_to_mainwindow_time.load(), 12000u) << "taken on release only";
    emit slider->sliderReleased();
    EXPECT_EQ(g_back_to_mainwindow_time.load(), 9000u);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

TEST_F(AdvancedOptionTest, TheLockButtonsSetTheLockTimeAndShowIt)
{
    // The stored lock time picks the checked button on opening: 30000, 60000 and 120000 match the
    // three buttons. A value that matches none, such as 45000, marks Button_5min and leaves the
    // stored value as it was.
    struct {
        uint32_t stored;
        const char *marked;
    } opening[] = {{30000, "Button_5min"}, {60000, "Button_10min"}, {120000, "Button_never"}, {45000, "Button_5min"}};
    for (auto o : opening) {
        g_auto_lock_time = o.stored;
        open();
        for (const char *b : {"Button_5min", "Button_10min", "Button_never"})
            EXPECT_EQ(png(button(b)), std::string(b) == o.marked ? QStringLiteral(":/png/checked.png") : QStringLiteral(":/png/unchecked.png"))
                << o.stored << " " << b;
        EXPECT_EQ(g_auto_lock_time.load(), o.stored) << "opening keeps the value";
        // Back closes the page, so the next round opens a fresh one that reads the new lock time.
        page->on_Button_back_clicked();
        flushDeletes();
    }
    open();
    struct {
        const char *press;
        uint32_t lock;
    } presses[] = {{"Button_never", 120000}, {"Button_10min", 60000}, {"Button_5min", 30000}};
    // Each press stores its lock time and moves the checked image to the pressed button, so after
    // the last press Button_never is unchecked again.
    for (auto p : presses) {
        button(p.press)->click();
        EXPECT_EQ(g_auto_lock_time.load(), p.lock) << p.press;
        EXPECT_EQ(png(button(p.press)), QStringLiteral(":/png/checked.png"));
    }
    EXPECT_EQ(png(button("Button_never")), QStringLiteral(":/png/unchecked.png"));
}

TEST_F(AdvancedOptionTest, OnlyOfferedLanguagesAreShownAndTheChoiceIsStored)
{
    // Each bit of the mask offers one language in button order. 0x1B is 11011 in binary, so bits
    // 0, 1, 3 and 4 are set, and only the third button and its label are hidden.
    g_lcd_lang_valid = 0x1001B;  // Russian (bit 2) not offered
    open();
    button("Button_factory")->click();
    const char *buttons[5] = {"Button_chinese", "Button_english", "Button_ru", "Button_vn", "Button_tn"};
    const char *labels[5] = {"label_cn", "label_en", "label_ru", "label_vn", "label_tn"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(button(buttons[i])->isHidden(), i == 2) << i;
        EXPECT_EQ(label(QString::fromLatin1(labels[i]))->isHidden(), i == 2) << i;
    }
    EXPECT_EQ(png(button("Button_english")), QStringLiteral(":/png/checked.png"));

    // The language already stored: nothing.
    button("Button_english")->click();
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);

    // Choosing Vietnamese writes 3 into the block's LANGUAGE field, marks the block changed once
    // and sets g_language. It also moves the checked image and retranslates the page at once.
    button("Button_vn")->click();
    EXPECT_EQ(block().u16(RamPara::LANGUAGE), 3);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(g_language.load(), 3u);
    EXPECT_EQ(png(button("Button_vn")), QStringLiteral(":/png/checked.png"));
    EXPECT_EQ(png(button("Button_english")), QStringLiteral(":/png/unchecked.png"));
    EXPECT_EQ(label(QStringLiteral("label_title"))->text(), QStringLiteral("Cài đặt nâng cao"));

    // 0x1F also sets bit 2, and lcd_language_deal rereads the mask and shows the Russian button
    // without reopening the page.
    g_lcd_lang_valid = 0x1001F;
    page->lcd_language_deal();
    EXPECT_FALSE(button("Button_ru")->isHidden());
}

TEST_F(AdvancedOptionTest, FontPresenceFollowsTheScalersRegister)
{
    // The cases map the register's bits to the eight marks: bit 0 is 32EN, bit 1 32CN, bit 2 64EN,
    // bit 3 64CN, and so on up to bit 7 for 256CN. So 0x54 sets bits 2, 4 and 6, the three larger
    // EN fonts, and 0x20 sets bit 5 alone, 128CN.
    struct {
        uint8_t reg;
        const char *present;  // labels with the yes image
    } cases[] = {{0x00, ""},
                 {0x01, "32EN"},
                 {0x02, "32CN"},
                 {0x54, "64EN 128EN 256EN"},
                 {0xA8, "64CN 128CN 256CN"},
                 {0xFF, "32CN 32EN 64CN 64EN 128CN 128EN 256CN 256EN"},
                 {0x20, "128CN"}};
    open();
    for (auto c : cases) {
        // Each round writes ram_reg[43] on the model, then leaves and re-enters the factory tab
        // before checking the marks. Every mark must hold a yes or no image, never an empty
        // pixmap.
        model->ram_reg[43] = c.reg;
        button("Button_LCDshow")->click();
        button("Button_factory")->click();
        const QStringList present = QString::fromLatin1(c.present).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const char *f : {"32CN", "32EN", "64CN", "64EN", "128CN", "128EN", "256CN", "256EN"}) {
            QLabel *mark = label(QStringLiteral("label_%1S").arg(QLatin1String(f)));
            EXPECT_EQ(png(mark), present.contains(QLatin1String(f)) ? QStringLiteral(":/png/osd_yes.bmp") : QStringLiteral(":/png/osd_no.bmp"))
                << int(c.reg) << " " << f;
            EXPECT_FALSE(mark->pixmap(Qt::ReturnByValue).isNull()) << f;
        }
    }
}

TEST_F(AdvancedOptionTest, TextsFollowTheLanguageAndTheRecoveryButtonIsGrayWithoutFiles)
{
    struct {
        int language;
        const char *title, *lock, *font, *factory;
    } cases[] = {
        {0, "高级设置", "自动锁屏", "32高中文", "工厂设置"},
        {1, "Advanced Settings", "Auto-screen lock", "32 CN", "Factory setup"},
        {2, "Доп.опции", "Автоблокировка", "32 CN", "Системные\nнастройки"},
        {3, "Cài đặt nâng cao", "Tự đọng khoá màn hình", "32 CN", "Khôi phục\ncàiđăt gốc"},
        {4, "高級設置", "自動鎖屏", "32高中文", "工廠設置"},
    };
    // Each language retitles the title, the lock label, the 32 CN font label and the factory tab.
    // In Russian and Vietnamese the factory text carries a line break.
    open();
    for (auto c : cases) {
        g_language = uint32_t(c.language);
        page->language_changed();
        EXPECT_EQ(label(QStringLiteral("label_title"))->text(), QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(label(QStringLiteral("label_autolock"))->text(), QString::fromUtf8(c.lock)) << c.language;
        EXPECT_EQ(label(QStringLiteral("label_32CN"))->text(), QString::fromUtf8(c.font)) << c.language;
        EXPECT_EQ(button("Button_factory")->text(), QString::fromUtf8(c.factory)) << c.language;
    }
    // No card file reader (and no files): gray, whichever button is current.
    EXPECT_EQ(button("Button_rcv_recovery")->styleSheet(), QStringLiteral("background-color: gray;color:rgb(255,255,255)"));
    button("Button_other")->click();
    EXPECT_EQ(button("Button_rcv_recovery")->styleSheet(), QStringLiteral("background-color: gray;color:rgb(255,255,255)"));
}

TEST_F(AdvancedOptionTest, ALanguageChangedInTheBlockIsFollowedOnRefresh)
{
    open();
    // The language is changed only in the block, not through g_language. syncUpdate(1) is enough
    // for the page to retranslate and to move the checked image to the Russian button.
    block().setU16(RamPara::LANGUAGE, 2);
    page->syncUpdate(1);
    EXPECT_EQ(label(QStringLiteral("label_title"))->text(), QStringLiteral("Доп.опции"));
    button("Button_factory")->click();
    EXPECT_EQ(png(button("Button_ru")), QStringLiteral(":/png/checked.png"));
}

} // namespace
