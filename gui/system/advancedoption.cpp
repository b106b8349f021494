/*
 * Builds the advanced settings page. Six navigation buttons on the left switch an outer stack, and
 * each button's kNav index is the stack page it shows; the factory and plan sub-pages hold their
 * own tab-driven inner stacks. Every widget is found later only by object name through button()
 * and label(), and connectSlotsByName wires each on_<name>_<signal> slot, so names must stay
 * unique across all sub-pages and match the slots. Settings are read from globals and the handoff
 * block. language_changed redraws the texts and the self-recovery button's look, and syncUpdate
 * reruns it and para_init when the handoff reports a change.
 */
#include "gui/system/advancedoption.h"

#include "core/global.h"
#include "core/ram_para_block.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "fpga/rcv_recovery_file.h"
#include "gui/QRoundProgressBar.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/system/other_settings.h"
#include "gui/system/selfrecovery.h"
#include "gui/text_fit.h"

#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <initializer_list>

// Passed to the Page base together with this when the page is built.
AdvancedOption *g_advancedoption = nullptr;

namespace {

// The self-recovery button's three looks: normal, gray when no recovery file was found, and
// selected.
const char *const kRcvNormal = "background-color: #10101C;color:rgb(255,255,255)";
const char *const kRcvGray = "background-color: gray;color:rgb(255,255,255)";
const char *const kRcvSelected = "background-color: rgb(71, 119, 255); color:rgb(255,255,255)";

// The navigation buttons in their order (y 80, 140 ... 380) and their sub-page.
struct Nav {
    const char *name;
    int index;
};
// Button i sits at y = 80 + 60·i, so the sixth (i = 5) is at 380; index is the outer stack page
// that the button shows.
const Nav kNav[6] = {{"Button_LCDshow", 0},  {"Button_rcv_recovery", 1}, {"Button_timeplan", 2},
                     {"Button_other", 3},    {"Button_factory", 4},      {"Button_factory_age", 5}};

// The language buttons and labels by language number, with the labels' fixed texts.
struct Lang {
    const char *button, *label, *text;
    QRect at;
};
// Array position is the language number, which is used as the bit of g_lcd_lang_valid and as the
// value of g_language.
const Lang kLangs[5] = {{"Button_chinese", "label_cn", "中文", QRect(299, 22, 50, 50)},
                        {"Button_english", "label_en", "English", QRect(459, 22, 50, 50)},
                        {"Button_ru", "label_ru", "Русский", QRect(140, 90, 50, 50)},
                        {"Button_vn", "label_vn", "Tiếng việt", QRect(299, 90, 50, 50)},
                        {"Button_tn", "label_tn", "繁体中文", QRect(459, 90, 50, 50)}};

// The font labels: name, presence bits of the scaler's register 43.
struct Font {
    const char *name;
    uint8_t bit;
    int column;
    bool chinese;
};
// bit is tested against register 43 in fontPresence; column picks an x from kFontX, and chinese
// picks the row (y 200, otherwise 240).
const Font kFonts[8] = {{"32CN", 0x02, 0, true},  {"32EN", 0x01, 0, false}, {"64CN", 0x08, 1, true},
                        {"64EN", 0x04, 1, false}, {"128CN", 0x20, 2, true}, {"128EN", 0x10, 2, false},
                        {"256CN", 0x80, 3, true}, {"256EN", 0x40, 3, false}};
// One x per font size column, in the order 32, 64, 128, 256.
const int kFontX[4] = {30, 170, 300, 430};

QPushButton *makeButton(QWidget *parent, const QString &name, const QRect &r, const QString &style = QString())
{
    return PageWidgets::button(parent, name, r, style);
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QRect &r)
{
    return PageWidgets::plainLabel(parent, name, r, QString::fromLatin1(PageWidgets::kWhiteText));
}

QFrame *makeLine(QWidget *parent, const char *name, const QRect &r, const char *colour)
{
    return PageWidgets::line(parent, QString::fromLatin1(name), r, QString::fromLatin1(colour));
}

void setRadio(QPushButton *b, bool on) { PageWidgets::setRadio(b, on); }

// An inner stack under a pair of tabs, with its pages.
QStackedWidget *innerStack(QWidget *page, const char *name, std::initializer_list<const char *> pages)
{
    // The inner stack sits below the tab pair's marker line at y 57–61, so it starts at y 62 and
    // fills the rest of the 398-high outer page.
    QStackedWidget *inner = new QStackedWidget(page);
    inner->setObjectName(QString::fromLatin1(name));
    inner->setGeometry(0, 62, 608, 336);
    for (const char *p : pages) {
        QWidget *w = new QWidget(inner);
        w->setObjectName(QString::fromLatin1(p));
        inner->addWidget(w);
    }
    return inner;
}

} // namespace

// Child creation must finish before connectSlotsByName, because that call binds slots only to
// children that already carry their object names.
AdvancedOption::AdvancedOption(QWidget *parent) : Page(PageId::AdvancedOption, g_advancedoption, this, parent)
{
    PageFrame::setup(this, QStringLiteral("AdvancedOption"));
    setFont(PageWidgets::points(this, 15));
    QLabel *title = label("label_title");
    title->setGeometry(285, 15, 230, 42);
    title->setFont(PageWidgets::points(this, 18));
    buildNavigation();
    // The display page is the first one shown, so its button starts out as the selection.
    current_button = button("Button_LCDshow");
    current_button->setStyleSheet(PageWidgets::selectedStyle());
    // Slots are not connected yet, so this setValue reaches no slot; the explicit call on the next
    // line fills the time label.
    slider->setValue(int(g_back_to_mainwindow_time.load()));
    on_horizontalSlider_valueChanged(slider->value());
    const uint32_t lock = g_auto_lock_time.load();
    // Any stored value other than 60000 or 120000 is shown as the 5 min choice, even though that
    // choice writes 30000.
    markLock(button(lock == 60000 ? "Button_10min" : lock == 120000 ? "Button_never" : "Button_5min"));
    // The timed plan stays unreachable: its sub-page is built, but the button to reach it is
    // hidden.
    button("Button_timeplan")->hide();
    // para_init needs volume_list, which buildOtherPage created inside buildNavigation.
    para_init();
    lcd_language_deal();
    QMetaObject::connectSlotsByName(this);
    // language_changed calls recovery, so it must run after buildNavigation has created it.
    language_changed();
}

void AdvancedOption::buildNavigation()
{
    for (int i = 0; i < 6; ++i)
        makeButton(this, QString::fromLatin1(kNav[i].name), QRect(20, 80 + 60 * i, 140, 60),
                   QStringLiteral("QPushButton::checked{background-color: rgb(71, 119, 255);}\nQPushButton {color: rgb(255, 255, 255);}"));
    // The bordered frame lies one pixel outside the stack on every side (170,68 610×400 against
    // 171,69 608×398), so the border shows around the pages.
    QFrame *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(170, 68, 610, 400);
    frame->setStyleSheet(QStringLiteral("#frame{border:1px solid rgb(133, 129, 153);}"));
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("stackedWidget"));
    stack->setGeometry(171, 69, 608, 398);
    stack->setFont(PageWidgets::points(this, 12));
    // The order of these pages sets the stack indexes 0–5 that kNav, navigate and confirmString
    // use.
    for (const char *name : {"page", "page_2", "page_3", "page_4", "page_5", "page_8_osd"}) {
        QWidget *page = new QWidget(stack);
        page->setObjectName(QString::fromLatin1(name));
        stack->addWidget(page);
    }
    buildDisplayPage(stack->widget(0));
    buildOtherPage(stack->widget(3));
    // SelfRecovery fills page 1 itself and is handed this page's progress signal by its signature.
    recovery = new SelfRecovery(this, stack->widget(1), SIGNAL(sig_qround_bar_update(int)));
    buildPlanPage(stack->widget(2));
    buildFactoryPage(stack->widget(4));
    buildAgingPage(stack->widget(5));
    stack->setCurrentIndex(0);
}

void AdvancedOption::buildDisplayPage(QWidget *page)
{
    makeLabel(page, QStringLiteral("label_backmainwindow"), QRect(20, 42, 235, 28));
    slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(QStringLiteral("horizontalSlider"));
    slider->setGeometry(255, 42, 290, 32);
    // Slider values are 10 ms ticks (see returnTimeText), so the range 3000–18000 runs from 30 s
    // to 3 min.
    slider->setRange(3000, 18000);
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:4px;background:rgb(204, 204, 204);}"
        "QSlider::sub-page:horizontal{background:rgb(71, 119, 255);}"
        "QSlider::handle:horizontal{width:32px;height:32px;margin:-14px 0;border-radius:16px;background:white;}"));
    makeLabel(page, QStringLiteral("label_time"), QRect(555, 48, 45, 28));
    makeLabel(page, QStringLiteral("label_autolock"), QRect(20, 122, 210, 28));
    makeButton(page, QStringLiteral("Button_5min"), QRect(234, 111, 50, 50));
    makeButton(page, QStringLiteral("Button_10min"), QRect(365, 111, 50, 50));
    makeButton(page, QStringLiteral("Button_never"), QRect(234, 170, 50, 50));
    makeLabel(page, QStringLiteral("label_5min"), QRect(287, 122, 70, 28));
    makeLabel(page, QStringLiteral("label_10min"), QRect(416, 122, 70, 28));
    makeLabel(page, QStringLiteral("label_never"), QRect(287, 180, 300, 28));
}

void AdvancedOption::buildTabPair(QWidget *page, const char *left, const char *right, const char *line,
                                  const char *marker)
{
    makeButton(page, QString::fromLatin1(left), QRect(78, 9, 150, 43));
    makeButton(page, QString::fromLatin1(right), QRect(350, 9, 222, 43));
    makeLine(page, line, QRect(0, 60, 610, 1), "rgb(133, 129, 153)");
    makeLine(page, marker, QRect(0, 57, 305, 4), "rgb(71, 119, 255)");
    // Only works after the two buttons and the marker above exist, since markTab finds them by
    // name; it starts with the left tab chosen.
    markTab(left, right, marker, true);
}

void AdvancedOption::buildPlanPage(QWidget *page)
{
    buildTabPair(page, "Button_plan", "Button_switch", "line_2", "line_choose_2");
    plan_stack = innerStack(page, "stackedWidget_3", {"page_8", "page_9"});
    // Until a tab is pressed, the plan stack shows page_9 (index 1); both tabs then switch it to
    // index 0.
    plan_stack->setCurrentIndex(1);
}

void AdvancedOption::buildFactoryPage(QWidget *page)
{
    buildTabPair(page, "Button_language", "Button_reset", "line", "line_choose");
    factory_stack = innerStack(page, "stackedWidget_2", {"page_6", "page_7"});
    QWidget *languages = factory_stack->widget(0);
    QWidget *resets = factory_stack->widget(1);
    makeLabel(languages, QStringLiteral("label_language"), QRect(20, 30, 120, 33));
    for (const Lang &l : kLangs) {
        makeButton(languages, QString::fromLatin1(l.button), l.at);
        // QRect::right() is x + width − 1, so for the Chinese button at (299,22,50,50) the label
        // starts at x 351, y 33.
        makeLabel(languages, QString::fromLatin1(l.label), QRect(l.at.right() + 3, l.at.y() + 11, 105, 28))
            ->setText(QString::fromUtf8(l.text));
    }
    for (const Font &f : kFonts) {
        // Example: 64CN has column 1, so its label goes at (170,200) and its mark label_64CNS at
        // (242,203).
        const int y = f.chinese ? 200 : 240;
        makeLabel(languages, QStringLiteral("label_%1").arg(QLatin1String(f.name)), QRect(kFontX[f.column], y, 70, 28));
        QLabel *mark = makeLabel(languages, QStringLiteral("label_%1S").arg(QLatin1String(f.name)),
                                 QRect(kFontX[f.column] + 72, y + 3, 40, 21));
        // Scaled contents let the yes/no image that fontPresence sets fill the 40×21 mark.
        mark->setScaledContents(true);
    }
    buildResetPage(resets);
    factory_stack->setCurrentIndex(0);
}

// Both search the whole page tree recursively and return the first child with that name, or null
// if none exists.
QPushButton *AdvancedOption::button(const char *name) const { return findChild<QPushButton *>(QString::fromLatin1(name)); }
QLabel *AdvancedOption::label(const char *name) const { return findChild<QLabel *>(QString::fromLatin1(name)); }

void AdvancedOption::button_select(QPushButton *b)
{
    PageWidgets::moveSelection(current_button, b);
    current_button = b;
    // The self-recovery button keeps its own three looks.
    QPushButton *rcv = button("Button_rcv_recovery");
    // This runs after moveSelection, so the self-recovery button's own look always replaces
    // whatever moveSelection gave it.
    rcv->setStyleSheet(QString::fromLatin1(rcv_file_count == 0 ? kRcvGray : rcv == b ? kRcvSelected : kRcvNormal));
}

bool AdvancedOption::navigate(int index, QPushButton *b)
{
    // A nonzero g_qround_bar means a card operation's progress ring is up; the switch is refused
    // and the caller's follow-up steps are skipped.
    if (g_qround_bar)
        return false;
    // Leaving for any sub-page re-locks the aging log, so the access code is asked for again next
    // time.
    age_unlocked = 0;
    stack->setCurrentIndex(index);
    button_select(b);
    return true;
}

// Back is blocked while the progress ring is up, in the same way as navigate.
bool AdvancedOption::backAllowed() const { return !g_qround_bar; }

void AdvancedOption::on_Button_LCDshow_clicked() { navigate(0, button("Button_LCDshow")); }
void AdvancedOption::on_Button_timeplan_clicked() { navigate(2, button("Button_timeplan")); }
void AdvancedOption::on_Button_other_clicked()
{
    if (!navigate(3, button("Button_other")))
        return;
    // These icon sizes are applied each time the other settings page is entered.
    button("Button_seamless")->setIconSize(QSize(32, 32));
    button("Button_fade")->setIconSize(QSize(32, 32));
    button("Button_volume_state")->setIconSize(QSize(70, 32));
    button("Button_wifi_state")->setIconSize(QSize(70, 32));
}

void AdvancedOption::on_Button_factory_clicked()
{
    if (!navigate(4, button("Button_factory")))
        return;
    // The offered languages and register 43 can change while away, so both are read again on every
    // entry.
    lcd_language_deal();
    fontPresence();
}

void AdvancedOption::on_Button_rcv_recovery_clicked()
{
    // With no recovery files the button does nothing; the && also keeps open() from running when
    // navigation was refused.
    if (rcv_file_count != 0 && navigate(1, button("Button_rcv_recovery")))
        recovery->open();
}

void AdvancedOption::markTab(const char *chosen, const char *other, const char *marker, bool leftChosen)
{
    button(chosen)->setStyleSheet(QStringLiteral("color:#4777FF;"));
    button(other)->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
    // The marker is half the 610-wide line: x 0 under the left tab, 305 under the right.
    findChild<QFrame *>(QString::fromLatin1(marker))->setGeometry(leftChosen ? 0 : 305, 57, 305, 4);
}

void AdvancedOption::factoryTab(bool languages)
{
    // Inner page 0 holds the languages and page 1 the resets.
    factory_stack->setCurrentIndex(languages ? 0 : 1);
    if (languages)
        markTab("Button_language", "Button_reset", "line_choose", true);
    else
        markTab("Button_reset", "Button_language", "line_choose", false);
}

void AdvancedOption::on_Button_language_clicked() { factoryTab(true); }
void AdvancedOption::on_Button_reset_clicked() { factoryTab(false); }

// The timed plan's pages are empty: both tabs show the first.
void AdvancedOption::on_Button_plan_clicked()
{
    plan_stack->setCurrentIndex(0);
    markTab("Button_plan", "Button_switch", "line_choose_2", true);
}

void AdvancedOption::on_Button_switch_clicked()
{
    plan_stack->setCurrentIndex(0);
    markTab("Button_switch", "Button_plan", "line_choose_2", false);
}

// Traces: 3000 gives "30s", 9000 gives "1.5m" because 9000 % 6000 ≠ 0, 12000 gives "2m", and 18000
// gives "3m" because it is above 17999.
QString AdvancedOption::returnTimeText(int ticks)
{
    if (ticks < 6000)
        return QString::asprintf("%ds", ticks / 100);
    if (ticks > 17999)
        return QString::asprintf("%dm", 3);
    if (ticks % 6000 != 0)
        return QString::asprintf("%.1fm", ticks / 6000.0);
    return QString::asprintf("%dm", ticks / 6000);
}

// Runs on every move, so the label follows the drag; the value is stored only on release.
void AdvancedOption::on_horizontalSlider_valueChanged(int value) { label("label_time")->setText(returnTimeText(value)); }

// Only a release stores the value, so a value changed without a release is shown but not kept.
void AdvancedOption::on_horizontalSlider_sliderReleased() { g_back_to_mainwindow_time = uint32_t(slider->value()); }

void AdvancedOption::markLock(QPushButton *chosen)
{
    // Exactly one of the three radios ends up on; a null chosen turns all three off.
    for (const char *name : {"Button_5min", "Button_10min", "Button_never"})
        setRadio(button(name), button(name) == chosen);
}

void AdvancedOption::on_Button_5min_clicked()
{
    // Stored values are 30000, 60000 and 120000 for the three choices; the constructor maps them
    // back.
    g_auto_lock_time = 30000;
    markLock(button("Button_5min"));
}

void AdvancedOption::on_Button_10min_clicked()
{
    g_auto_lock_time = 60000;
    markLock(button("Button_10min"));
}

void AdvancedOption::on_Button_never_clicked()
{
    g_auto_lock_time = 120000;
    markLock(button("Button_never"));
}

void AdvancedOption::lcd_language_deal()
{
    for (int i = 0; i < 5; ++i) {
        // Bit i of g_lcd_lang_valid offers language i; for example, a mask of 0b00011 shows only
        // Chinese and English.
        const bool offered = g_lcd_lang_valid.load() & (1u << i);
        button(kLangs[i].button)->setVisible(offered);
        label(kLangs[i].label)->setVisible(offered);
        // Hidden buttons keep whatever radio state they had before.
        if (offered)
            setRadio(button(kLangs[i].button), uint32_t(i) == g_language.load());
    }
}

void AdvancedOption::chooseLanguage(int n)
{
    // Pressing the language the block already holds does nothing, not even a redraw.
    if (GuiHandoff::view().u16(RamPara::LANGUAGE) == n)
        return;
    for (int i = 0; i < 5; ++i)
        setRadio(button(kLangs[i].button), i == n);
    // The global and the block field are both set before language_changed, which redraws every
    // text in the new language.
    g_language = uint32_t(n);
    GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::LANGUAGE, uint16_t(n)));
    language_changed();
}

void AdvancedOption::on_Button_chinese_clicked() { chooseLanguage(0); }
void AdvancedOption::on_Button_english_clicked() { chooseLanguage(1); }
void AdvancedOption::on_Button_ru_clicked() { chooseLanguage(2); }
void AdvancedOption::on_Button_vn_clicked() { chooseLanguage(3); }
void AdvancedOption::on_Button_tn_clicked() { chooseLanguage(4); }

void AdvancedOption::fontPresence()
{
    ZuvRamPara *para = ZuvRamPara::pInstance();
    // Without the parameter instance, every font is shown as absent.
    const uint8_t present = para ? para->ram_reg[43].load() : 0;
    for (const Font &f : kFonts)
        GuiLanguage::setPixmap(label(QStringLiteral("label_%1S").arg(QLatin1String(f.name)).toLatin1().constData()),
                               QStringLiteral(":/png/%1").arg(present & f.bit ? QStringLiteral("osd_yes.bmp")
                                                                               : QStringLiteral("osd_no.bmp")));
}

int AdvancedOption::recoveryFileCount() const
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    rcvRecovery *files = fpga ? fpga->rcv_files() : nullptr;
    // If the listing cannot be read, the last known count (0 at start) is kept and not reset.
    if (!files || files->get_dir_file(QStringLiteral("/data/rcvrecovery")) != 0)
        return rcv_file_count;
    return files->recovery_files().size();
}

void AdvancedOption::language_changed()
{
    // The count must be fresh before the style at the end of this method picks gray or colour.
    rcv_file_count = recoveryFileCount();
    // Each row names an object and gives its five texts in the language order of kLangs.
    static const PageWidgets::Text kTexts[] = {
        {"label_title", "高级设置", "Advanced Settings", "Доп.опции", "Cài đặt nâng cao", "高級設置"},
        {"label_backmainwindow", "返回主界面时长", "To main interface", "Возврат к главному", "Quay lại màn hình chính",
         "返回主界麵時長"},
        {"label_autolock", "自动锁屏", "Auto-screen lock", "Автоблокировка", "Tự đọng khoá màn hình", "自動鎖屏"},
        {"label_5min", "5分钟", "5min", "5 мин", "5 phút", "5分鐘"},
        {"label_10min", "10分钟", "10min", "10 мин", "10 phút", "10分鐘"},
        {"label_never", "从不", "Never", "Отключить", "Không bao giờ khoá", "從不"},
        {"Button_LCDshow", "液晶显示", "LCD display", "ЖК дисплей", "Màn hình LCD", "液晶顯示"},
        {"Button_rcv_recovery", "接收卡自恢复", "Rcv\nself-recovery", "Самовосст\nановление", "Thẻ nhận tự\nphục hồi",
         "接收卡自恢複"},
        {"Button_timeplan", "计划任务", "Planning Tasks", "Расписание задач", "Nhiệm vụ theo lịch trình", "計劃任務"},
        {"Button_plan", "计划任务", "Planning Tasks", "Расписание задач", "Nhiệm vụ theo lịch trình", "計劃任務"},
        {"Button_switch", "定时切换", "Timer switch", "Расписание задач", "Kế hoạch thời gian", "定時切換"},
        {"Button_other", "其它设置", "Other Settings", "Другие\nнастройки", "Cài đặt khác", "其它設置"},
        {"Button_factory", "工厂设置", "Factory setup", "Системные\nнастройки", "Khôi phục\ncàiđăt gốc", "工廠設置"},
        {"Button_factory_age", "工厂老化", "Aging", "Сброс\nнастроек", "Lão hóa\nnhà máy", "工廠老化"},
        {"Button_language", "语言", "language", "Язык", "Ngôn ngữ", "語言"},
        {"label_language", "语言", "language", "Язык", "Ngôn ngữ", "語言"},
        {"Button_reset", "工厂复位", "Factory reset", "Сброс настроек", "Khôi phục cài đặt gốc", "工廠複位"},
        {"label_name_volume", "音量", "Volume", "Звук", "âm thanh", "音量"},
        {"label_name_switch", "切换特效", "Switch mode", "Эффект", "Hiệu ứng", "切換特效"},
        {"label_seamless", "无缝快切", "Seamless", "Быстро", "Chuyển đổi ngay", "無縫快切"},
        {"label_fade", "淡入淡出", "Fade", "Плавно", "và ngoài", "淡入淡出"},
        {"label_name_mode", "投屏设备", "Projection", "Радиоприбор", "Cài đặt Thiết bị", "投屏設備"},
        {"modeButton", "点击切换", "Click OK", "Нажмите ОК", "Đồng ý", "點擊切換"},
        {"label_wifi", "WIFI状态", "Wifi state", "WiFi статус", "Trạng thái wifi", "WIFI狀態"},
        {"label_name_DBD", "点对点", "DBD", "Пиксель к пикселю", "Điểm tới điểm", "點對點"},
        {"label_DBD_open", "开启", "ON", "Вкл", "Mở", "開啟"},
        {"label_DBD_open_2", "关闭", "OFF", "Откл", "Đóng", "關閉"},
        {"Button_reset1", "保持IP不变", "Keep IP", "Сохранить IP", "Giữ nguyên IP", "保持IP不變"},
        {"Button_reset2", "IP和EDID保持不变", "Keep IP,EDIP", "Сохранить IP и EDID", "IP và EDID vẫn giữ nguyên",
         "IP和EDID保持不變"},
        {"Button_reset3", "全部恢复出厂设置", "Reset ALL", "Сбросить все", "Khôi phục cài đặt gốc tất cả",
         "全部恢複出廠設置"},
    };
    PageWidgets::setTexts(this, kTexts);
    for (const Font &f : kFonts) {
        // chopped(2) drops the "CN" or "EN" suffix: "128CN" gives "128", shown as "128 CN" or, in
        // either Chinese variant, "128高中文".
        const QString size = QString::fromLatin1(f.name).chopped(2);
        const QString en = size + (f.chinese ? QStringLiteral(" CN") : QStringLiteral(" EN"));
        const QString zh = size + (f.chinese ? QStringLiteral("高中文") : QStringLiteral("高英文"));
        const int v = GuiLanguage::variant();
        TextFit::setText(label(QStringLiteral("label_%1").arg(QLatin1String(f.name)).toLatin1().constData()),
                         v == GuiLanguage::Chinese || v == GuiLanguage::Traditional ? zh : en);
    }
    QPushButton *rcv = button("Button_rcv_recovery");
    // Same three-way choice as button_select, repeated because the file count may have just
    // changed.
    rcv->setStyleSheet(QString::fromLatin1(rcv_file_count == 0 ? kRcvGray : rcv == current_button ? kRcvSelected : kRcvNormal));
    recovery->language_changed();
}

void AdvancedOption::syncUpdate(int event)
{
    // A language change redraws both the texts and the offered-language radios.
    const bool language = GuiHandoff::languageChanged();
    if (language) {
        language_changed();
        lcd_language_deal();
    }
    const GuiHandoff::Copy &c = GuiHandoff::copy();
    // The other settings are reloaded when the language changed, because their list prefix is
    // translated, or when the live block differs from its shadow.
    if (language || OtherSettings::differs(c.live, c.shadow))
        para_init();
    // The recovery view is told whether its sub-page is the current selection.
    recovery->refresh(event, rcv_self_recovery_ornot());
}
// True only while the self-recovery button is the current navigation choice.
bool AdvancedOption::rcv_self_recovery_ornot() { return current_button == button("Button_rcv_recovery"); }
