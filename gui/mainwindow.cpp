/*
 * Runs the main menu. It builds the form and icons, mirrors three values of the shared parameter
 * block (LED black-out, the audio of the chosen window and the menu lock) into tool icons, and
 * sends the user's changes back as GuiHandoff writes. Page buttons open their pages unless the
 * menu is locked; Back or a horizontal swipe on the background opens a fresh status screen. Tool
 * buttons 3 and 4 open a UserModeWindow for loading or saving a user mode, one at a time through
 * call_open and save_open, and its tile clicks write the chosen slot. The static entry points move
 * link-thread events to the GUI thread, and the tick slot drives counters, pending writes and
 * timeouts.
 */
#include "gui/mainwindow.h"

#include "core/global.h"
#include "core/page_id.h"
#include "core/utils.h"
#include "gui/aging_sampler.h"
#include "gui/firmwareupdate.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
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
#include "gui/gui_pages.h"
#include "gui/tip.h"
#include "gui/usermodewindow.h"
#include "protocol/message_deal.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>
#include <mutex>
#include <vector>

// The destructor clears this only while it still points at the window being destroyed.
MainWindow *g_mainwindow = nullptr;
QTimer *g_timer = nullptr;

namespace {

// The block as the menu sees it: a locked copy, with its own writes still waiting.
const RAM_PARA_BLOCK &view() { return GuiHandoff::view(); }

// Icon sizes by language variant (zh, en, ru, vn, tw).
struct Sizes {
    QSize s[5];
};
const Sizes kMachineState = {{{104, 149}, {88, 132}, {184, 165}, {104, 149}, {104, 149}}};
const Sizes kInputChoose = {{{104, 149}, {184, 132}, {184, 165}, {184, 165}, {104, 149}}};
const Sizes kCustomMode = {{{104, 149}, {142, 132}, {104, 149}, {104, 149}, {104, 149}}};
const Sizes kOption = {{{104, 149}, {94, 132}, {184, 165}, {104, 149}, {104, 149}}};
// Indexed by tool button number 1-4; entry 0 stays empty because setToolIcon returns before using
// it for any other number.
const Sizes kTool[5] = {
    {},
    {{{44, 62}, {43, 62}, {44, 62}, {44, 62}, {44, 62}}},  // 1 black-out
    {{{44, 62}, {52, 62}, {44, 62}, {44, 62}, {44, 62}}},  // 2 audio
    {{{44, 62}, {66, 62}, {75, 62}, {44, 62}, {44, 62}}},  // 3 load
    {{{44, 62}, {50, 62}, {75, 62}, {44, 62}, {44, 62}}},  // 4 save
};

// Returns the entry of the current language variant, so one table row gives the icon size for
// every language.
QSize sizeFor(const Sizes &sz) { return sz.s[GuiLanguage::variant()]; }

// A release counts as a swipe when it lies at least kSwipeMinX pixels sideways and at most
// kSwipeMaxY pixels up or down from the press. A press at 100,200 and a release at 130,240 give dx
// 30 and dy 40, which is a swipe; a release at 110,200 gives dx 10 and is ignored.
constexpr int kSwipeMinX = 21;
constexpr int kSwipeMaxY = 49;

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // The LCD has no window manager: no frame, the window at 0,0. Set before
    // the form, so the form's fonts are resolved against the final window.
    setWindowFlag(Qt::FramelessWindowHint);
    ui->setupUi(this);
    // Presses and releases that reach the central widget go through eventFilter, which turns them
    // into the swipe check.
    ui->centralWidget->installEventFilter(this);
    // The tool strip starts hidden; on_tools_clicked shows it and, on the next click, tears the
    // user-mode window down and hides the strip again.
    ui->widget->hide();
    // With call_open and save_open both 0, this builds the first user-mode window, so mode_widget
    // is set from here until on_tools_clicked drops it.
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
    // The keypad and the tip box are shared top-level windows made once; a later main window
    // reuses the existing ones.
    if (!g_numberkeyboard) {
        g_numberkeyboard = new NumberKeyboard(nullptr);
        g_numberkeyboard->setWindowFlags(g_numberkeyboard->windowFlags() | Qt::FramelessWindowHint);
        g_numberkeyboard->setGeometry(420, 0, 380, 480);
    }
    if (!g_tip)
        g_tip = new TIP(nullptr);
    // language_changed also runs para_init and ip_changed, so the icons and the IP text match the
    // block before the window is first shown.
    language_changed();
    ip_changed();
}

MainWindow::~MainWindow()
{
    if (g_mainwindow == this)
        g_mainwindow = nullptr;
    delete ui;
}

// --- language and refresh ----------------------------------------------------

void MainWindow::setToolIcon(int button, const QString &name)
{
    // Numbers 1-4 pick both the button and its row in kTool; any other number leaves every icon as
    // it is.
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
    // A stored byte of 7 gives window 0; a byte of 3 gives window 3.
    return w > 5 ? 0 : w;
}

void MainWindow::para_init()
{
    const RAM_PARA_BLOCK &b = view();
    // Only a stored 1 shows the LEDs as blacked out; any other value shows the normal icon.
    setToolIcon(1, b.u16(RamPara::BLACKOUT) == 1 ? QStringLiteral("closeled") : QStringLiteral("uncloseled"));
    const int w = audioWindow();
    // Bit 0x80 of the chosen window's audio byte decides the audio icon.
    const bool audioOn = b.u8(RamPara::window(w) + RamPara::WIN_AUDIO) & 0x80;
    setToolIcon(2, audioOn ? QStringLiteral("unslience") : QStringLiteral("slience"));
    // menu_locked mirrors the stored word here and is what openPage checks before opening any
    // page.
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
    // Plain text keeps the address string from being read as rich text; TextFit then fits it into
    // the label.
    ui->label_IPaddr->setTextFormat(Qt::PlainText);
    TextFit::setText(ui->label_IPaddr, g_str_ip);
}

void MainWindow::syncUpdate()
{
    if (GuiHandoff::languageChanged())
        language_changed();
    // The offset of the volume word of the window whose audio the tool strip shows.
    const size_t aw = RamPara::window(audioWindow()) + RamPara::WIN_VOLUME;
    const GuiHandoff::Copy &copy = GuiHandoff::copy();
    const RAM_PARA_BLOCK &b = copy.live;
    const RAM_PARA_BLOCK &s = copy.shadow;
    // When the black-out word, that volume word and the lock flag all agree between the live block
    // and its shadow, only the IP text is refreshed; a difference in any of them reruns para_init.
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

// The main menu's guard and pop-ups, then the page over the menu.
template <typename P>
void openPage(MainWindow *w, P *&global)
{
    // A locked menu opens nothing; the user-mode window is hidden first so it does not stay over
    // the new page.
    if (w->menu_locked == 1)
        return;
    w->mode_window_close();
    PageFrame::open(global, PageId::MainWindow);
}

} // namespace

void MainWindow::on_machinestate_clicked() { openPage(this, g_machinestate); }
void MainWindow::on_inputchoose_clicked() { openPage(this, g_inputchoose); }
void MainWindow::on_custommode_clicked() { openPage(this, g_custommode); }
void MainWindow::on_option_clicked() { openPage(this, g_option); }

// Each call makes a new status screen and sets it as g_lockwindow and as the focused page before
// PageFrame::run takes it over.
void MainWindow::openLockWindow()
{
    mode_window_close();
    LockWindow *lock = new LockWindow(nullptr);
    g_lockwindow = lock;
    g_page_focus = PageId::LockWindow;
    PageFrame::run(lock);
}

void MainWindow::on_Button_back_clicked() { openLockWindow(); }

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->centralWidget)
        return QMainWindow::eventFilter(watched, event);
    // The press position lives in statics until the matching release; screen coordinates are
    // rounded to whole pixels.
    static int pressX = 0, pressY = 0;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPointF p = static_cast<QMouseEvent *>(event)->screenPos();
        pressX = int(std::lround(p.x()));
        pressY = int(std::lround(p.y()));
        // Every mouse press, release, double click and move on the background is consumed here, so
        // the central widget never handles them itself.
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
    // A stored 1 becomes 0 and a 0 becomes 1; any other value toggles by its low bit, so 2 gives
    // 1.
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
    // The window's tiles go with it, so the shared g_mode tile pointers are cleared;
    // zuv_button_mode_clicked checks them for null before use.
    if (mode_widget) {
        mode_widget->hide();
        mode_widget->deleteLater();
        mode_widget = nullptr;
        std::fill(std::begin(g_mode), std::end(g_mode), nullptr);
    }
    mode_pointer->hide();
    // Closing the strip also leaves both load and save modes off, with their icons back in the
    // closed state.
    call_open = 0;
    save_open = 0;
    setToolIcon(3, QStringLiteral("uncall"));
    setToolIcon(4, QStringLiteral("unsave"));
    ui->widget->hide();
}

void MainWindow::on_toolButton1_clicked()
{
    const uint16_t next = uint16_t((view().u16(RamPara::BLACKOUT) + 1) & 1);
    // The icon follows the new value at once, before the write reaches the block.
    setToolIcon(1, next == 1 ? QStringLiteral("closeled") : QStringLiteral("uncloseled"));
    GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::BLACKOUT, next));
}

void MainWindow::on_toolButton2_clicked()
{
    const RAM_PARA_BLOCK &b = view();
    int w = b.u8(RamPara::AUDIO_WINDOW);
    bool resetIndex = false;
    // The short-circuit checks the index before window(w) is used. An index above 5, or a window
    // whose on word is 0, falls back to window 0, and the stored index is then rewritten to 0.
    if (w > 5 || b.u16(RamPara::window(w) + RamPara::WIN_ON) == 0) {
        w = 0;
        resetIndex = true;
    }
    const bool on = b.u8(RamPara::window(w) + RamPara::WIN_AUDIO) & 0x80;
    // Toggling audio off writes volume 0 and an audio byte of 0; toggling it on writes volume 255
    // and 0x80, the bit para_init reads back. The whole audio byte is written, not only the bit.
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

void MainWindow::mode_init()
{
    // The handlers that rebuild the window run inside a signal of one of its
    // buttons: the old window goes once that signal has returned.
    if (mode_widget) {
        mode_widget->hide();
        mode_widget->deleteLater();
    }
    // The new window shows the save view when save_open is 1, and offers its blank option only
    // when g_mode_blank_check is 1 outside load mode; every slot button and the check box report
    // back to this window.
    mode_widget = new UserModeWindow(this, save_open == 1, g_mode_blank_check == 1 && call_open == 0);
    for (QPushButton *button : mode_widget->slotButtons())
        connect(button, &QPushButton::clicked, this, &MainWindow::zuv_button_mode_clicked);
    if (mode_widget->mode_blank_box)
        connect(mode_widget->mode_blank_box, &QCheckBox::clicked, this, &MainWindow::zuv_checkbox_mode_clicked);
}

void MainWindow::on_toolButton3_clicked()
{
    // A second click closes load mode and hides the window without deleting it.
    if (call_open == 1) {
        call_open = 0;
        setToolIcon(3, QStringLiteral("uncall"));
        if (mode_widget)
            mode_widget->hide();
        mode_pointer->hide();
        return;
    }
    call_open = 1;
    // Load and save exclude each other: opening load turns save off first, and mode_init then
    // builds the window for the new state.
    if (save_open == 1) {
        save_open = 0;
        setToolIcon(4, QStringLiteral("unsave"));
    }
    setToolIcon(3, QStringLiteral("call"));
    mode_init();
    mode_widget->open(false);
    // The pointer arrow sits beside tool button 3; on_toolButton4_clicked places it at y 378 for
    // button 4.
    mode_pointer->setGeometry(713, 296, 18, 22);
    mode_pointer->show();
    mode_pointer->raise();
}

void MainWindow::on_toolButton4_clicked()
{
    // Mirrors on_toolButton3_clicked with the two modes swapped.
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
    mode_widget->open(true);
    mode_pointer->setGeometry(713, 378, 18, 22);
    mode_pointer->show();
    mode_pointer->raise();
}

void MainWindow::zuv_button_mode_clicked()
{
    QObject *button = sender();
    if (!button)
        return;
    // The tile selected before goes back to the style of its stored or empty slot.
    if (g_mode_select < 16 && g_mode[g_mode_select])
        g_mode[g_mode_select]->setStyleSheet(
            UserModeWindow::tileStyle(GuiHandoff::userModes()[g_mode_select].stored()));
    // The slot index is the low byte of the sender's object name read as a number; a name that is
    // not a number gives slot 0.
    g_mode_select = uint8_t(button->objectName().toInt() & 0xFF);
    const int s = g_mode_select;
    if (save_open == 1) {
        // The request word holds the slot plus one, so slot 3 writes 4; the write is skipped when
        // the word already holds that value.
        if (s < 16 && uint16_t(s + 1) != view().u16(RamPara::SAVE_REQUEST))
            GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::SAVE_REQUEST, uint16_t(s + 1)));
        // Because save_open is reset first, on_toolButton4_clicked takes its opening branch and
        // rebuilds the save window, which mode_init replaces only after this signal returns.
        save_open = 0;
        on_toolButton4_clicked();
        tip_pending = 1;
    }
    if (call_open == 1 && s < 16) {
        const USER_MODE_SLOT &slot = GuiHandoff::userModes()[s];
        // An empty slot is ignored in load mode. A stored one writes its image bytes, sets the
        // current mode to the slot plus one and clears the save request, all in one write.
        if (slot.stored()) {
            GuiHandoff::write(GuiHandoff::Fields()
                                  .bytes(RamPara::MODE_IMAGE_START, slot.image(), RamPara::MODE_IMAGE_SIZE)
                                  .u16(RamPara::CURRENT_MODE, uint16_t(s + 1))
                                  .u16(RamPara::SAVE_REQUEST, 0));
            // As in the save branch, on_toolButton3_clicked then takes its opening branch and
            // rebuilds the load window.
            call_open = 0;
            on_toolButton3_clicked();
            tip_pending = 1;
        }
    }
    // The selection highlight goes on the tile of the new slot, if g_mode holds one for it.
    if (s < 16 && g_mode[s])
        g_mode[s]->setStyleSheet(UserModeWindow::selectedTileStyle());
}

void MainWindow::zuv_checkbox_mode_clicked()
{
    QCheckBox *box = mode_widget ? mode_widget->mode_blank_box : nullptr;
    // A missing window or check box counts as unchecked.
    g_mode_blank_check = (box && box->isChecked()) ? 1 : 0;
    // The window is rebuilt so the new blank setting takes effect, and it is reopened in its save
    // view.
    mode_init();
    mode_widget->open(true);
}

void MainWindow::mode_window_close()
{
    // Closing hides the window and clears both modes but keeps the window for the next mode_init.
    if (!mode_widget)
        return;
    call_open = 0;
    save_open = 0;
    mode_widget->hide();
    mode_pointer->hide();
}

// Called on a link thread. The file kinds wait in a queue under a mutex: a
// value captured in the queued call would reach the GUI thread only through
// Qt's event queue, whose lock the thread checker cannot see.
void MainWindow::files_changed(message_deal::FilePages what)
{
    // The mutex and queue are shared by every call. Each call adds its kind and posts one drain;
    // the first drain to run takes every waiting kind in arrival order, and later drains find the
    // queue empty, so each kind is handled once.
    static std::mutex mutex;
    static std::vector<int> pending;
    MainWindow *w = g_mainwindow;
    // With no main window, the kind is dropped.
    if (!w)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back(int(what));
    }
    QMetaObject::invokeMethod(
        w,
        [] {
            std::vector<int> kinds;
            {
                std::lock_guard<std::mutex> lock(mutex);
                kinds.swap(pending);
            }
            for (int kind : kinds)
                GuiPages::filesChanged(kind);
        },
        Qt::QueuedConnection);
}

// --- upgrade screen ------------------------------------------------------------------

void MainWindow::upgrade_display(bool on)
{
    // Does nothing while no main window exists.
    if (MainWindow *w = g_mainwindow) {
        if (on)
            w->update_start();
        else
            w->update_over();
    }
}

void MainWindow::update_start()
{
    // The queued call runs on the GUI thread after the events already waiting there, so starts and
    // ends keep their call order.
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
    // A cleared reset flag rearms the check for the next request.
    if (!g_app_reset_flag.load()) {
        issued = false;
        return;
    }
    // The reboot waits until getTimeSpace of the reboot stamp reaches 300 ticks, which is 3 s at
    // the 10 ms tick.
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
    // Each tick first advances the shared counter and flushes waiting block writes, so the
    // timeouts below see the current tick.
    G_timeTicks.fetch_add(1);
    GuiHandoff::flush();
    if (g_update_flag.load() && g_move_update)
        g_move_update->update_time_deal();
    if (g_tip_flag.load() && g_tip)
        g_tip->tip_outtime_deal();
    rebootCheck();
    // Aging runs once more than 17999 ticks have passed, about every 180 s at 10 ms per tick. The
    // sample itself is skipped while pc_cmd_valid is set, but the advanced options page is still
    // refreshed.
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
