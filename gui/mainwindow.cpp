#include "gui/mainwindow.h"

#include "core/global.h"
#include "core/para_handoff.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "gui/aging_sampler.h"
#include "gui/firmwareupdate.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/gui_pages.h"
#include "gui/lcd_touch.h"
#include "gui/lockwindow.h"
#include "gui/numberkeyboard.h"
#include "gui/page_frame.h"
#include "gui/text_fit.h"
#include "gui/picture/inputchoose.h"
#include "gui/setup/custommode.h"
#include "gui/system/advancedoption.h"
#include "gui/system/machinestate.h"
#include "gui/system/option.h"
#include "gui/tip.h"
#include "protocol/message_deal.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>

QFrame *g_mode[16] = {nullptr};
uint8_t g_mode_select = 0;
uint8_t g_mode_blank_check = 0;

namespace {

// The block as the menu sees it: live, with its own writes still waiting.
const RAM_PARA_BLOCK &view() { return GuiHandoff::view(); }
const RAM_PARA_BLOCK &live() { return ZuvRamPara::pInstance()->ram_para; }
const RAM_PARA_BLOCK &shadow() { return ZuvRamPara::pInstance()->ram_para_shadow; }

// Icon sizes by language variant (zh, en, ru, vn, tw).
struct Sizes {
    QSize s[5];
};
const Sizes kMachineState = {{{104, 149}, {88, 132}, {184, 165}, {104, 149}, {104, 149}}};
const Sizes kInputChoose = {{{104, 149}, {184, 132}, {184, 165}, {184, 165}, {104, 149}}};
const Sizes kCustomMode = {{{104, 149}, {142, 132}, {104, 149}, {104, 149}, {104, 149}}};
const Sizes kOption = {{{104, 149}, {94, 132}, {184, 165}, {104, 149}, {104, 149}}};
const Sizes kTool[5] = {
    {},
    {{{44, 62}, {43, 62}, {44, 62}, {44, 62}, {44, 62}}},  // 1 black-out
    {{{44, 62}, {52, 62}, {44, 62}, {44, 62}, {44, 62}}},  // 2 audio
    {{{44, 62}, {66, 62}, {75, 62}, {44, 62}, {44, 62}}},  // 3 load
    {{{44, 62}, {50, 62}, {75, 62}, {44, 62}, {44, 62}}},  // 4 save
};

QSize sizeFor(const Sizes &sz) { return sz.s[GuiLanguage::variant()]; }

constexpr int kSwipeMinX = 21;
constexpr int kSwipeMaxY = 49;

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // The LCD has no window manager: no frame, the window at 0,0. Set before
    // the form, so the form's fonts are resolved against the final window.
    setWindowFlag(Qt::FramelessWindowHint);
    ui->setupUi(this);
    ui->centralWidget->installEventFilter(this);
    ui->widget->hide();
    mode_init();
    mode_pointer = new QLabel(this);
    mode_pointer->setObjectName(QStringLiteral("mode_pointer"));
    // Only the arrow shows; the window's own background would box it in.
    mode_pointer->setStyleSheet(QStringLiteral("background: transparent;"));
    GuiLanguage::setPixmap(mode_pointer, GuiLanguage::png(QStringLiteral("pointer")));
    mode_pointer->hide();
    ui->label_IP->setText(QString());
    GuiLanguage::setIcon(ui->Button_back, GuiLanguage::png(QStringLiteral("back")), QSize(32, 32));
    GuiLanguage::setPixmap(ui->label_IP, GuiLanguage::png(QStringLiteral("ip")));
    GuiLanguage::setIcon(ui->Button_lock, GuiLanguage::png(QStringLiteral("unlock")), QSize(32, 32));
    GuiLanguage::setIcon(ui->tools, GuiLanguage::png(QStringLiteral("tools")), QSize(32, 32));
    setToolIcon(3, QStringLiteral("uncall"));
    setToolIcon(4, QStringLiteral("unsave"));
    if (!g_numberkeyboard) {
        g_numberkeyboard = new NumberKeyboard(nullptr);
        g_numberkeyboard->setWindowFlags(g_numberkeyboard->windowFlags() | Qt::FramelessWindowHint);
        g_numberkeyboard->setGeometry(420, 0, 380, 480);
    }
    if (!g_tip)
        g_tip = new TIP(nullptr);
    // Upload and register commands show the upgrade screen through here.
    message_deal::upgrade_display = [](bool on) {
        if (MainWindow *w = g_mainwindow) {
            if (on)
                w->update_start();
            else
                w->update_over();
        }
    };
    // File transfer refreshes or closes the pages it changed the files of.
    message_deal::file_pages = [](message_deal::FilePages what) {
        if (MainWindow *w = g_mainwindow)
            QMetaObject::invokeMethod(w, [what] { GuiPages::filesChanged(int(what)); }, Qt::QueuedConnection);
    };
    GuiPages::registerAll();
    language_changed();
    ip_changed();
}

MainWindow::~MainWindow()
{
    if (g_mainwindow == this) {
        g_mainwindow = nullptr;
        message_deal::upgrade_display = nullptr;
        message_deal::file_pages = nullptr;
    }
    delete ui;
}

// --- language and refresh ----------------------------------------------------

void MainWindow::setToolIcon(int button, const QString &name)
{
    QAbstractButton *b = nullptr;
    switch (button) {
    case 1: b = ui->toolButton1; break;
    case 2: b = ui->toolButton2; break;
    case 3: b = ui->toolButton3; break;
    case 4: b = ui->toolButton4; break;
    default: return;
    }
    GuiLanguage::setIcon(b, GuiLanguage::png(name, true), sizeFor(kTool[button]));
}

void MainWindow::language_changed()
{
    GuiLanguage::setIcon(ui->machinestate, GuiLanguage::png(QStringLiteral("machinestate"), true), sizeFor(kMachineState));
    GuiLanguage::setIcon(ui->inputchoose, GuiLanguage::png(QStringLiteral("inputchoose"), true), sizeFor(kInputChoose));
    GuiLanguage::setIcon(ui->custommode, GuiLanguage::png(QStringLiteral("custommode"), true), sizeFor(kCustomMode));
    GuiLanguage::setIcon(ui->option, GuiLanguage::png(QStringLiteral("option"), true), sizeFor(kOption));
    setToolIcon(3, QStringLiteral("uncall"));
    setToolIcon(4, QStringLiteral("unsave"));
    para_init();
    ip_changed();
}

int MainWindow::audioWindow() const
{
    // Only the low byte of the word counts; an index above 5 means window 0.
    const int w = view().u8(RamPara::AUDIO_WINDOW);
    return w > 5 ? 0 : w;
}

void MainWindow::para_init()
{
    const RAM_PARA_BLOCK &b = view();
    setToolIcon(1, b.u16(RamPara::BLACKOUT) == 1 ? QStringLiteral("closeled") : QStringLiteral("uncloseled"));
    const int w = audioWindow();
    const bool audioOn = b.u8(RamPara::window(w) + RamPara::WIN_AUDIO) & 0x80;
    setToolIcon(2, audioOn ? QStringLiteral("unslience") : QStringLiteral("slience"));
    if (b.u16(RamPara::LOCK_FLAG) == 1) {
        menu_locked = 1;
        GuiLanguage::setIcon(ui->Button_lock, GuiLanguage::png(QStringLiteral("lock")), QSize(32, 32));
    } else {
        menu_locked = 0;
        GuiLanguage::setIcon(ui->Button_lock, GuiLanguage::png(QStringLiteral("unlock")), QSize(32, 32));
    }
}

void MainWindow::ip_changed()
{
    ui->label_IPaddr->setTextFormat(Qt::PlainText);
    TextFit::setText(ui->label_IPaddr, g_str_ip);
}

void MainWindow::syncUpdate()
{
    if (ZuvRamPara::pInstance()->ZuvLanguageChanged())
        language_changed();
    const RAM_PARA_BLOCK &b = live();
    const RAM_PARA_BLOCK &s = shadow();
    const size_t aw = RamPara::window(audioWindow()) + RamPara::WIN_VOLUME;
    if (b.u16(RamPara::BLACKOUT) == s.u16(RamPara::BLACKOUT) && b.u16(aw) == s.u16(aw) &&
        b.u16(RamPara::LOCK_FLAG) == s.u16(RamPara::LOCK_FLAG)) {
        ip_changed();
        return;
    }
    para_init();
    ip_changed();
}

// --- menu buttons --------------------------------------------------------------

namespace {

template <typename Page, typename Global>
void openPage(MainWindow *w, Global &global, uint8_t id)
{
    if (w->menu_locked == 1)
        return;
    w->mode_window_close();
    Page *page = new Page(nullptr);
    global = page;
    g_page_focus = id;
    PageFrame::run(page);
}

} // namespace

void MainWindow::on_machinestate_clicked() { openPage<MachineState>(this, g_machinestate, 2); }
void MainWindow::on_inputchoose_clicked() { openPage<InputChoose>(this, g_inputchoose, 3); }
void MainWindow::on_custommode_clicked() { openPage<CustomMode>(this, g_custommode, 4); }
void MainWindow::on_option_clicked() { openPage<Option>(this, g_option, 5); }

void MainWindow::openLockWindow()
{
    mode_window_close();
    LockWindow *lock = new LockWindow(nullptr);
    g_lockwindow = lock;
    g_page_focus = 0;
    PageFrame::run(lock);
}

void MainWindow::on_Button_back_clicked() { openLockWindow(); }

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->centralWidget)
        return QMainWindow::eventFilter(watched, event);
    static int pressX = 0, pressY = 0;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPointF p = static_cast<QMouseEvent *>(event)->screenPos();
        pressX = int(std::lround(p.x()));
        pressY = int(std::lround(p.y()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const QPointF p = static_cast<QMouseEvent *>(event)->screenPos();
        const int dx = std::abs(int(std::lround(p.x())) - pressX);
        const int dy = std::abs(int(std::lround(p.y())) - pressY);
        if (dx >= kSwipeMinX && dy <= kSwipeMaxY)
            openLockWindow();
        return true;
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        // Paint, layout and deletion events keep their normal handling.
        return QMainWindow::eventFilter(watched, event);
    }
}

// --- tool strip ------------------------------------------------------------------

void MainWindow::on_Button_lock_clicked()
{
    // Icon, menu_locked and the stored word all follow the one new value.
    const uint16_t next = uint16_t((view().u16(RamPara::LOCK_FLAG) + 1) & 1);
    menu_locked = uint8_t(next);
    GuiLanguage::setIcon(ui->Button_lock, GuiLanguage::png(next ? QStringLiteral("lock") : QStringLiteral("unlock")),
                         QSize(32, 32));
    GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::LOCK_FLAG, next), 0);
}

void MainWindow::on_tools_clicked()
{
    if (ui->widget->isHidden()) {
        ui->widget->show();
        return;
    }
    if (mode_widget) {
        mode_widget->hide();
        mode_widget->deleteLater();
        mode_widget = nullptr;
        std::fill(std::begin(g_mode), std::end(g_mode), nullptr);
    }
    mode_pointer->hide();
    call_open = 0;
    save_open = 0;
    setToolIcon(3, QStringLiteral("uncall"));
    setToolIcon(4, QStringLiteral("unsave"));
    ui->widget->hide();
}

void MainWindow::on_toolButton1_clicked()
{
    const uint16_t next = uint16_t((view().u16(RamPara::BLACKOUT) + 1) & 1);
    setToolIcon(1, next == 1 ? QStringLiteral("closeled") : QStringLiteral("uncloseled"));
    GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::BLACKOUT, next));
}

void MainWindow::on_toolButton2_clicked()
{
    const RAM_PARA_BLOCK &b = view();
    int w = b.u8(RamPara::AUDIO_WINDOW);
    bool resetIndex = false;
    if (w > 5 || b.u16(RamPara::window(w) + RamPara::WIN_ON) == 0) {
        w = 0;
        resetIndex = true;
    }
    const bool on = b.u8(RamPara::window(w) + RamPara::WIN_AUDIO) & 0x80;
    const uint8_t volume = on ? 0 : 255;
    const uint8_t flags = on ? 0 : 0x80;
    setToolIcon(2, on ? QStringLiteral("slience") : QStringLiteral("unslience"));
    GuiHandoff::Fields fields;
    if (resetIndex)
        fields.u16(RamPara::AUDIO_WINDOW, 0);
    fields.u8(RamPara::window(w) + RamPara::WIN_VOLUME, volume).u8(RamPara::window(w) + RamPara::WIN_AUDIO, flags);
    GuiHandoff::write(fields);
}

// --- user-mode window ---------------------------------------------------------------

QString MainWindow::modeTileStyle(int slot) const
{
    return ZuvRamPara::pInstance()->ZuvUserModeSaved(slot) ? QStringLiteral("background-color: #212435;border-radius:5px;")
                                                           : QStringLiteral("background-color: #B2B2B2;border-radius:5px;");
}

void MainWindow::mode_init()
{
    // The handlers that rebuild the window run inside a signal of one of its
    // buttons: the old window goes once that signal has returned.
    if (mode_widget) {
        mode_widget->hide();
        mode_widget->deleteLater();
    }
    mode_widget = new QWidget(this);
    mode_widget->setObjectName(QStringLiteral("widget_mode"));
    mode_widget->setStyleSheet(
        QStringLiteral("#widget_mode{background-color: rgb(255, 255, 255);border:1px groove gray;border-radius:10px;}"));
    mode_widget->hide();
    mode_font = QFont();
    mode_font.setPointSize(12);
    mode_title = new QLabel(mode_widget);
    mode_title->setObjectName(QStringLiteral("mode_title"));
    mode_title->setGeometry(10, 5, 210, 28);
    mode_title->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    mode_title->setFont(mode_font);

    ZuvRamPara *para = ZuvRamPara::pInstance();
    const int current = ZuvRamPara::currentModeIndex(view());
    const bool filter = g_mode_blank_check == 1 && call_open == 0;
    int k = 0;
    for (int s = 0; s < 16; ++s) {
        const int px = 10 + 160 * (s % 4), py = 38 + 70 * (s / 4);
        const bool saved = para->ZuvUserModeSaved(s);
        QFrame *tile = new QFrame(mode_widget);
        tile->setObjectName(QStringLiteral("mode_tile_%1").arg(s));
        tile->setGeometry(px, py, 150, 60);
        tile->setStyleSheet(modeTileStyle(s));
        QLabel *badge = new QLabel(mode_widget);
        badge->setObjectName(QStringLiteral("mode_badge_%1").arg(s));
        badge->setGeometry(px, py, 24, 24);
        badge->setStyleSheet(QStringLiteral("background-color: #4777FF;color: #FFFFFF;border-radius:5px;"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setText(QString::asprintf("%d", s + 1));
        QLabel *pic = new QLabel(tile);
        pic->setObjectName(QStringLiteral("mode_picture"));
        pic->setGeometry(59, 14, 32, 32);
        QLabel *inUse = new QLabel(tile);
        inUse->setObjectName(QStringLiteral("mode_in_use"));
        inUse->setGeometry(51, 36, 48, 22);
        inUse->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font: 12px;"));
        inUse->setAlignment(Qt::AlignCenter);
        TextFit::setText(inUse, GuiLanguage::text("使用中\xC2\xAD", "Using", "Использовать", "sử dụng", "使用中\xC2\xAD"));
        inUse->hide();
        QPushButton *button = new QPushButton(mode_widget);
        button->setObjectName(QString::number(s));
        button->setGeometry(px, py, 150, 60);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        g_mode[s] = tile;
        connect(button, &QPushButton::clicked, this, &MainWindow::zuv_button_mode_clicked);
        if (saved) {
            GuiLanguage::setPixmap(pic, GuiLanguage::png(QStringLiteral("mode_exist")));
            if (s + 1 == current) {
                pic->setGeometry(59, 7, 32, 32);
                inUse->show();
            }
            if (filter) {
                tile->hide();
                badge->hide();
                pic->hide();
                button->hide();
            }
        } else {
            GuiLanguage::setPixmap(pic, GuiLanguage::png(QStringLiteral("mode_blank")));
            if (filter) {
                const int kx = 10 + 160 * (k % 4), ky = 38 + 70 * (k / 4);
                tile->move(kx, ky);
                badge->move(kx, ky);
                button->move(kx, ky);
                ++k;
            }
        }
    }
    mode_blank_box = nullptr;
    mode_warn_icon = nullptr;
    mode_warn_text = nullptr;
    if (save_open == 1) {
        const bool chinese =
            GuiLanguage::variant() == GuiLanguage::Chinese || GuiLanguage::variant() == GuiLanguage::Traditional;
        const int x = chinese ? 475 : 425;
        mode_blank_box = new QCheckBox(mode_widget);
        mode_blank_box->setObjectName(QStringLiteral("mode_blank_box"));
        mode_blank_box->setGeometry(x, 5, 644 - x + 1, 28);  // 170 or 220 wide
        mode_blank_box->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
        mode_blank_box->setFont(mode_font);
        TextFit::setText(mode_blank_box, GuiLanguage::text("仅看空用户模式", "Just bearish user mode", "Только пустые слоты",
                                                           "Chế độ người dùng giảm", "僅看空用戶模式"));
        mode_blank_box->setChecked(g_mode_blank_check == 1);
        connect(mode_blank_box, &QCheckBox::clicked, this, &MainWindow::zuv_checkbox_mode_clicked);
        mode_warn_icon = new QLabel(mode_widget);
        mode_warn_icon->setObjectName(QStringLiteral("mode_warn_icon"));
        mode_warn_icon->setGeometry(10, 312, 24, 24);
        mode_warn_icon->setStyleSheet(QStringLiteral("background-color: #FFFFFF"));
        GuiLanguage::setPixmap(mode_warn_icon, GuiLanguage::png(QStringLiteral("warning")));
        mode_warn_text = new QLabel(mode_widget);
        mode_warn_text->setObjectName(QStringLiteral("mode_warn_text"));
        mode_warn_text->setGeometry(38, 310, 420, 28);
        mode_warn_text->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
        mode_warn_text->setFont(mode_font);
        TextFit::setText(mode_warn_text, GuiLanguage::text(
            "保存至非空用户模式，会覆盖其数据！", "To keep the empty user mode, overwrite the data!",
            "Имеющейся данные в слоте перезапишутся при сохранении", "Để giữ chế độ người dùng trống, hãy ghi đè dữ liệu!",
            "保存至非空用戶模式，會覆蓋其數據！"));
    }
}

void MainWindow::on_toolButton3_clicked()
{
    if (call_open == 1) {
        call_open = 0;
        setToolIcon(3, QStringLiteral("uncall"));
        if (mode_widget)
            mode_widget->hide();
        mode_pointer->hide();
        return;
    }
    call_open = 1;
    if (save_open == 1) {
        save_open = 0;
        setToolIcon(4, QStringLiteral("unsave"));
    }
    setToolIcon(3, QStringLiteral("call"));
    mode_init();
    mode_widget->setGeometry(62, 5, 652, 322);
    TextFit::setText(mode_title, GuiLanguage::text("用户模式调用", "User mode invocation", "Загрузка настроек",
                                                   "Điều chỉnh chế độ", "用戶模式調用"));
    mode_widget->show();
    mode_widget->raise();
    mode_pointer->setGeometry(713, 296, 18, 22);
    mode_pointer->show();
    mode_pointer->raise();
}

void MainWindow::on_toolButton4_clicked()
{
    if (save_open == 1) {
        save_open = 0;
        setToolIcon(4, QStringLiteral("unsave"));
        if (mode_widget)
            mode_widget->hide();
        mode_pointer->hide();
        return;
    }
    save_open = 1;
    if (call_open == 1) {
        call_open = 0;
        setToolIcon(3, QStringLiteral("uncall"));
    }
    setToolIcon(4, QStringLiteral("save"));
    mode_init();
    mode_widget->setGeometry(62, 67, 652, 342);
    TextFit::setText(mode_title,
                     GuiLanguage::text("用户模式保存", "User mode save", "Сохранение настроек", "Chế độ lưu", "用戶模式保存"));
    mode_widget->show();
    mode_widget->raise();
    mode_pointer->setGeometry(713, 378, 18, 22);
    mode_pointer->show();
    mode_pointer->raise();
}

void MainWindow::zuv_button_mode_clicked()
{
    QObject *button = sender();
    if (!button)
        return;
    if (g_mode_select < 16 && g_mode[g_mode_select])
        g_mode[g_mode_select]->setStyleSheet(modeTileStyle(g_mode_select));
    g_mode_select = uint8_t(button->objectName().toInt() & 0xFF);
    const int s = g_mode_select;
    if (save_open == 1) {
        if (s < 16 && uint16_t(s + 1) != view().u16(RamPara::SAVE_REQUEST))
            GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::SAVE_REQUEST, uint16_t(s + 1)));
        save_open = 0;
        on_toolButton4_clicked();
        tip_pending = 1;
    }
    if (call_open == 1 && s < 16) {
        ZuvRamPara *para = ZuvRamPara::pInstance();
        if (para->user_mode[s].stored()) {
            GuiHandoff::write(GuiHandoff::Fields()
                                  .bytes(RamPara::MODE_IMAGE_START, para->user_mode[s].image(), RamPara::MODE_IMAGE_SIZE)
                                  .u16(RamPara::CURRENT_MODE, uint16_t(s + 1))
                                  .u16(RamPara::SAVE_REQUEST, 0));
            call_open = 0;
            on_toolButton3_clicked();
            tip_pending = 1;
        }
    }
    if (s < 16 && g_mode[s])
        g_mode[s]->setStyleSheet(QStringLiteral("background-color: #00D65B;border-radius:5px;"));
}

void MainWindow::zuv_checkbox_mode_clicked()
{
    g_mode_blank_check = (mode_blank_box && mode_blank_box->isChecked()) ? 1 : 0;
    mode_init();
    mode_widget->setGeometry(62, 67, 652, 342);
    TextFit::setText(mode_title,
                     GuiLanguage::text("用户模式保存", "User mode save", "Сохранение настроек", "Chế độ lưu", "用戶模式保存"));
    mode_widget->show();
    mode_widget->raise();
}

void MainWindow::mode_window_close()
{
    if (!mode_widget)
        return;
    call_open = 0;
    save_open = 0;
    mode_widget->hide();
    mode_pointer->hide();
}

// --- upgrade screen ------------------------------------------------------------------

void MainWindow::update_start()
{
    QMetaObject::invokeMethod(this, [] { firmware_update_start(); }, Qt::QueuedConnection);
}

void MainWindow::update_over()
{
    QMetaObject::invokeMethod(this, [] { firmware_update_over(); }, Qt::QueuedConnection);
}

// --- the tick ------------------------------------------------------------------------

void MainWindow::rebootCheck()
{
    static bool issued = false;
    if (!g_app_reset_flag.load()) {
        issued = false;
        return;
    }
    if (issued || Utils::getTimeSpace(G_reboot_tickTicks.load()) < 300)
        return;
    // Once: the system goes down; repeating it every tick would only pile up
    // commands.
    issued = true;
    Utils::system_mutex(QStringLiteral("reboot"));
}

void MainWindow::getagelog() { AgingSampler::sample(); }

void MainWindow::slot_update_timer_ticks()
{
    G_timeTicks.fetch_add(1);
    GuiHandoff::flush();
    if (g_update_flag.load() && g_move_update)
        g_move_update->update_time_deal();
    if (g_tip_flag.load() && g_tip)
        g_tip->tip_outtime_deal();
    rebootCheck();
    if (Utils::getTimeSpace(G_factoryage_ticks.load()) > 17999) {
        G_factoryage_ticks = G_timeTicks.load();
        if (pc_cmd_valid.load() == 0)
            getagelog();
        if (g_advancedoption)
            g_advancedoption->update_agelog();
        G_factoryage_ticks = G_timeTicks.load();
    }
    if (lcd_touch::p_lcd_touch)
        lcd_touch::p_lcd_touch->auto_timeout_back();
}
