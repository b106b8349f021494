// The advanced page's other settings, factory resets and aging log.
#include "gui/system/advancedoption.h"

#include "cloud/k48_wifi_config.h"
#include "core/access_code.h"
#include "core/global.h"
#include "core/source_requests.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "gui/QRoundProgressBar.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/numberkeyboard.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/system/aging_view.h"
#include "gui/system/factory_reset.h"
#include "gui/system/other_settings.h"
#include "gui/text_fit.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMutexLocker>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>

namespace {

// Point size of the aging log and the size that setFittedRichText starts shrinking from.
constexpr int kLogPoints = 9;
// Reset button looks: plain at build time, off for a previously pressed one, and lit for the last
// one pressed.
const char *const kResetPlain = "color: rgb(255, 255, 255);\nborder:1px solid rgb(255, 255, 255);";
const char *const kResetOff = "background-color:#10101C;color:#FFFFFF;border:1px solid rgb(255, 255, 255);";
const char *const kResetLit = "background-color:#4777FF;color:#FFFFFF;border:1px solid rgb(255, 255, 255);";

QLabel *settingsLabel(QWidget *parent, const char *name, const QRect &r, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    QLabel *l = PageWidgets::plainLabel(parent, QString::fromLatin1(name), r, QString::fromLatin1(PageWidgets::kWhiteText));
    l->setAlignment(align);
    return l;
}

QPushButton *plainButton(QWidget *parent, const char *name, const QRect &r, const char *style = "")
{
    return PageWidgets::button(parent, QString::fromLatin1(name), r, QString::fromLatin1(style));
}

// Shows the on or off switch image at 70×32 on the button.
void setSwitch(QPushButton *b, bool on)
{
    GuiLanguage::setIcon(b, GuiLanguage::png(on ? QStringLiteral("button_on") : QStringLiteral("button_off")), QSize(70, 32));
}

// Shows the rich text `html` in `label`, in its own point size or the
// largest smaller one (down to 6) in which the widest line fits.
void setFittedRichText(QLabel *label, const QString &html, qreal points)
{
    label->setText(html);
    QTextDocument doc;
    doc.setDocumentMargin(0);
    QFont font = label->font();
    // Shrinks in 0.5-point steps, for example 9, 8.5, 8 and so on; if nothing fits, the loop ends
    // with the font left at 6.
    for (qreal size = points; size >= 6; size -= 0.5) {
        font.setPointSizeF(size);
        doc.setDefaultFont(font);
        doc.setHtml(html);
        // The text must fit both the label's content width, judged by the widest line, and its
        // height.
        if (doc.idealWidth() <= label->contentsRect().width() && doc.size().height() <= label->contentsRect().height())
            break;
    }
    label->setFont(font);
}

// The list's item prefix ("image1" ...) in the page's language.
QString volumePrefix()
{
    // The %1 is filled with a window number counted from 1.
    return GuiLanguage::text("画面%1", "image%1", "Канал%1", "Hình ảnh%1", "畫麵%1");
}

} // namespace

// --- other settings ------------------------------------------------------

void AdvancedOption::buildOtherPage(QWidget *page)
{
    settingsLabel(page, "label_name_volume", QRect(260, 10, 140, 28), Qt::AlignCenter);
    volume_list = new QComboBox(page);
    volume_list->setObjectName(QStringLiteral("ImageVolume"));
    volume_list->setGeometry(30, 40, 121, 40);
    volume_list->setFocusPolicy(Qt::NoFocus);
    volume_list->setStyleSheet(QStringLiteral("QComboBox{\ncolor:rgb(255,255,255);\n}\nQComboBox QAbstractItemView::item { min-height: 40px;}"));
    // An explicit QListView lets the item min-height rule in the style sheet take effect.
    volume_list->setView(new QListView(volume_list));
    plainButton(page, "Button_volume_state", QRect(518, 40, 70, 32));
    const char *const lines[4] = {"line_3", "line_4", "line_5", "line_6"};
    const int lineY[4] = {88, 166, 244, 320};
    // Four separators at y 88, 166, 244 and 320 divide the five setting rows.
    for (int i = 0; i < 4; ++i)
        PageWidgets::line(page, QString::fromLatin1(lines[i]), QRect(0, lineY[i], 608, 1), QStringLiteral("rgb(133, 129, 153)"));
    settingsLabel(page, "label_name_switch", QRect(20, 115, 160, 28));
    plainButton(page, "Button_seamless", QRect(212, 105, 50, 50));
    plainButton(page, "Button_fade", QRect(405, 105, 50, 50));
    settingsLabel(page, "label_seamless", QRect(269, 115, 110, 28));
    settingsLabel(page, "label_fade", QRect(461, 115, 110, 28));
    settingsLabel(page, "label_name_mode", QRect(20, 195, 200, 28));
    plainButton(page, "modeButton", QRect(480, 185, 125, 50),
                "QPushButton::checked{background-color:#4777FF;}\nQPushButton {color: rgb(255, 255, 255);}");
    settingsLabel(page, "label_wifi", QRect(20, 270, 160, 28));
    plainButton(page, "Button_wifi_state", QRect(518, 270, 70, 32));
    settingsLabel(page, "label_name_DBD", QRect(20, 350, 160, 28));
    plainButton(page, "Button_DBD_open", QRect(212, 335, 50, 50));
    plainButton(page, "Button_DBD_close", QRect(405, 335, 50, 50));
    settingsLabel(page, "label_DBD_open", QRect(269, 350, 80, 28));
    settingsLabel(page, "label_DBD_open_2", QRect(461, 350, 80, 28));
}

void AdvancedOption::para_init()
{
    // The page shows the block as its check leaves it; opening a page writes
    // nothing to the block, so a stale audio index is only shown as 0.
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    const QString prefix = volumePrefix();
    {
        // Blocking the signals keeps clear and addItem from calling the index slot against a
        // half-built list; it is called once, below, after the block ends.
        const QSignalBlocker quiet(volume_list);
        volume_list->clear();
        // Only windows that are on get an item, so the item index is not the window number; with
        // windows 0 and 2 on, the items read "image1" and "image3".
        for (int w = 0; w < OtherSettings::kAudioWindows; ++w)
            if (OtherSettings::windowOn(b, w))
                volume_list->addItem(prefix.arg(w + 1));
        volume_list->setCurrentIndex(OtherSettings::audioItem(b));
    }
    on_ImageVolume_currentIndexChanged(volume_list->currentIndex());
    setSwitch(button("Button_wifi_state"), OtherSettings::wifiOn(b));
    const bool fade = OtherSettings::fadeOn(b);
    PageWidgets::setRadio(button("Button_fade"), fade);
    PageWidgets::setRadio(button("Button_seamless"), !fade);
    const bool dbd = OtherSettings::dotByDotOn(b);
    PageWidgets::setRadio(button("Button_DBD_open"), dbd);
    PageWidgets::setRadio(button("Button_DBD_close"), !dbd);
}

void AdvancedOption::on_ImageVolume_currentIndexChanged(int n)
{
    // Indexes above 5 are ignored. An empty list gives -1, which reaches nthWindowOn; the switch
    // shows off unless that returns a window.
    if (n > 5)
        return;
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    // Maps the list position back to the n-th window that is on, which is the same count para_init
    // used to fill the list.
    const int w = OtherSettings::nthWindowOn(b, n);
    setSwitch(button("Button_volume_state"), w >= 0 && OtherSettings::audioOn(b, w));
}

void AdvancedOption::on_Button_volume_state_clicked()
{
    // No current item (no window on) chooses no window: nothing to switch.
    const int n = volume_list->currentIndex();
    if (n < 0 || n > 5)
        return;
    const int w = OtherSettings::nthWindowOn(GuiHandoff::view(), n);
    if (w < 0)
        return;
    // The new state is the opposite of what the block holds now, and the icon is set only after
    // the write.
    const bool on = !OtherSettings::audioOn(GuiHandoff::view(), w);
    GuiHandoff::write([w, on](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) { OtherSettings::setAudio(live, w, on); });
    setSwitch(button("Button_volume_state"), on);
}

void AdvancedOption::setEffect(bool fade)
{
    PageWidgets::setRadio(button("Button_fade"), fade);
    PageWidgets::setRadio(button("Button_seamless"), !fade);
    GuiHandoff::write([fade](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) { OtherSettings::setFade(live, fade); });
    // Saves after the block write so that the new effect is included.
    ZuvRamPara::pInstance()->ram_para_save();
}

void AdvancedOption::on_Button_seamless_clicked() { setEffect(false); }
void AdvancedOption::on_Button_fade_clicked() { setEffect(true); }

void AdvancedOption::on_modeButton_clicked()
{
    // The source manager pulses the SDI receiver's reset line on its pass.
    if (SourceRequests *requests = g_source_requests.load())
        requests->sdi_restart_req = 1;
}

void AdvancedOption::on_Button_wifi_state_clicked()
{
    const bool on = !OtherSettings::wifiOn(GuiHandoff::view());
    GuiHandoff::write([on](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) { OtherSettings::setWifi(live, on); });
    // Without a Wi-Fi manager no access point was started: nothing to stop.
    if (K48_WIFI_CONFIG *wifi = K48_WIFI_CONFIG::p_wifi.load()) {
        // Turning on sets the Wi-Fi manager's reset flag; turning off stops its daemons.
        if (on)
            wifi->set_wifi_reset_flag();
        else
            wifi->stop_daemons();
    }
    setSwitch(button("Button_wifi_state"), on);
}

void AdvancedOption::setDotByDot(bool on)
{
    PageWidgets::setRadio(button("Button_DBD_open"), on);
    PageWidgets::setRadio(button("Button_DBD_close"), !on);
    GuiHandoff::write([on](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) { OtherSettings::setDotByDot(live, on); });
    ZuvRamPara::pInstance()->ram_para_save();
}

void AdvancedOption::on_Button_DBD_open_clicked() { setDotByDot(true); }
void AdvancedOption::on_Button_DBD_close_clicked() { setDotByDot(false); }

// --- factory resets ------------------------------------------------------

void AdvancedOption::buildResetPage(QWidget *page)
{
    plainButton(page, "Button_reset1", QRect(164, 30, 280, 60), kResetPlain);
    plainButton(page, "Button_reset2", QRect(164, 120, 280, 60), kResetPlain);
    plainButton(page, "Button_reset3", QRect(164, 210, 280, 60), kResetPlain);
}

void AdvancedOption::resetLevel(QPushButton *pressed, int level)
{
    // Only one reset button is lit at a time: the previous one is dimmed before the new reset
    // runs.
    if (reset_button)
        reset_button->setStyleSheet(QString::fromLatin1(kResetOff));
    // Levels follow the button texts: 1 keeps the IP, 2 keeps the IP and EDID, 3 resets
    // everything.
    FactoryReset::reset(level);
    reset_button = pressed;
    pressed->setStyleSheet(QString::fromLatin1(kResetLit));
}

void AdvancedOption::on_Button_reset1_clicked() { resetLevel(button("Button_reset1"), 1); }
void AdvancedOption::on_Button_reset2_clicked() { resetLevel(button("Button_reset2"), 2); }
void AdvancedOption::on_Button_reset3_clicked() { resetLevel(button("Button_reset3"), 3); }

// --- aging log -----------------------------------------------------------

void AdvancedOption::buildAgingPage(QWidget *page)
{
    // Rich text lets the log lines carry markup; setFittedRichText shrinks it to fit this 490×340
    // area.
    QLabel *log = settingsLabel(page, "label_log1", QRect(20, 20, 490, 340), Qt::AlignLeft | Qt::AlignTop);
    log->setTextFormat(Qt::RichText);
    QFont small = log->font();
    small.setPointSize(kLogPoints);
    log->setFont(small);
    settingsLabel(page, "label_3", QRect(10, 375, 490, 17))->setText(QStringLiteral("0<3"));
    // page_info shows the number of log entries and label_page shows the current page over the
    // total.
    settingsLabel(page, "page_info", QRect(520, 80, 60, 17), Qt::AlignCenter);
    settingsLabel(page, "label_page", QRect(520, 120, 60, 17), Qt::AlignCenter)->setText(QStringLiteral("0/0"));
    plainButton(page, "next", QRect(520, 200, 60, 40), PageWidgets::kWhiteText)->setText(QStringLiteral("Next"));
    plainButton(page, "pre", QRect(520, 270, 60, 40), PageWidgets::kWhiteText)->setText(QStringLiteral("Pre"));
}

void AdvancedOption::on_Button_factory_age_clicked()
{
    // Refused while a ring is up, while the log is already unlocked, or when no keypad exists.
    if (g_qround_bar || age_unlocked == 1 || !g_numberkeyboard)
        return;
    const QString title = GuiLanguage::variant() == GuiLanguage::Russian ? QStringLiteral("Пароль") : QStringLiteral("key");
    // The code is typed masked, and the keypad returns its answer to confirmString.
    g_numberkeyboard->label_show_masked(title, this);
    PageFrame::run(g_numberkeyboard);
}

void AdvancedOption::confirmString(QString text)
{
    // A wrong code opens nothing and says nothing.
    if (!AccessCode(ConfigItem::AgingCode).check(text))
        return;
    // Jumps straight to the aging page (stack index 5) without going through navigate.
    stack->setCurrentIndex(5);
    button_select(button("Button_factory_age"));
    ageloginit();
    // Set last: this blocks the keypad from reopening until navigate clears it.
    age_unlocked = 1;
}

void AdvancedOption::ageloginit()
{
    // A non-empty log is drawn by update_agelog; only an empty log gets the timestamped
    // placeholder below.
    if (!factoryage_log.isEmpty()) {
        update_agelog();
        return;
    }
    QDateTime now;
    {
        // The clock is read while holding the shared system mutex.
        QMutexLocker lock(&Utils::_system_mutex);
        now = QDateTime::currentDateTime();
    }
    age_text = now.toString(QStringLiteral("MM-dd hh:mm")) + QStringLiteral("  正在老化中...");
    setFittedRichText(label("label_log1"), age_text, kLogPoints);
    TextFit::setText(label("label_3"), AgingView::emptyCounters());
    label("page_info")->setText(QStringLiteral("0"));
    label("label_page")->setText(QStringLiteral("0/0"));
}

void AdvancedOption::update_agelog()
{
    const int n = factoryage_log.size();
    if (n == 0) {
        // With an empty log this takes ageloginit's placeholder branch, which does not call back
        // here, so there is no loop.
        ageloginit();
    } else {
        age_text = AgingView::pageText(factoryage_log, age_page);
        setFittedRichText(label("label_log1"), age_text, kLogPoints);
    }
    TextFit::setText(label("label_3"), AgingView::counters());
    // Pages are shown counting from 1, while age_page counts from 0.
    label("label_page")->setText(QStringLiteral("%1/%2").arg(age_page + 1).arg(AgingView::pages(n)));
    label("page_info")->setText(QString::number(n));
}

void AdvancedOption::on_next_clicked()
{
    const int pages = AgingView::pages(factoryage_log.size());
    if (pages == 0)
        return;
    // Wraps around: with 3 pages, page index 2 goes to 0.
    if (++age_page >= pages)
        age_page = 0;
    // With a non-empty log, ageloginit hands off to update_agelog, which redraws the new page.
    ageloginit();
}

void AdvancedOption::on_pre_clicked()
{
    const int pages = AgingView::pages(factoryage_log.size());
    if (pages == 0)
        return;
    // Wraps backwards: with 3 pages, page index 0 goes to 2.
    if (--age_page < 0)
        age_page = pages - 1;
    ageloginit();
}
