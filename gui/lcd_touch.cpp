#include "gui/lcd_touch.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/page_id.h"
#include "gui/QRoundProgressBar.h"
#include "gui/lockwindow.h"
#include "gui/numberkeyboard.h"
#include "gui/page.h"
#include "platform/line_log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>

std::atomic<uint32_t> g_untouched_time{0};
lcd_touch *lcd_touch::p_lcd_touch = nullptr;
Hook<void(const platform::TouchRecord &)> lcd_touch::record_read{"lcd_touch::record_read", HookBase::Optional};
Hook<void()> lcd_touch::records_counted{"lcd_touch::records_counted", HookBase::Optional};
Hook<void()> lcd_touch::device_reopened{"lcd_touch::device_reopened", HookBase::Optional};

namespace {

int touch_fd = -1;
platform::TouchRecord ts{};
std::atomic<bool> g_gui_activity{false};

// Presses that reach the GUI count as activity too (the host has no touch
// controller; on the board both paths see the same touch).
class PressWatcher : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            g_gui_activity = true;
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

lcd_touch *lcd_touch::pInstance()
{
    if (!p_lcd_touch)
        p_lcd_touch = new lcd_touch();
    return p_lcd_touch;
}

lcd_touch::lcd_touch()
{
    lcd_touch_init();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        static PressWatcher *watcher = nullptr;
        if (!watcher) {
            watcher = new PressWatcher();
            app->installEventFilter(watcher);
        }
    }
}

lcd_touch::~lcd_touch() = default;

void lcd_touch::lcd_touch_init()
{
    touch_fd = platform::TouchSource::open();
    if (touch_fd < 0 && debugOn())
        platform::LineLog::print("\n touch detect init faild \n");
}

void lcd_touch::reopen()
{
    if (touch_fd >= 0)
        platform::TouchSource::close(touch_fd);
    touch_fd = -1;
    device_reopened();
    lcd_touch_init();
}

bool lcd_touch::deviceOpen() const { return touch_fd >= 0; }

int lcd_touch::lcd_touch_detect()
{
    if (touch_fd < 0)
        return -1;
    // Drain what is pending so the device never falls behind the panel; a
    // poll that read nothing is not a touch.
    int verdict = -1;
    platform::TouchRecord records[16];
    for (;;) {
        const int n = platform::TouchSource::read(touch_fd, records, 16);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            ts = records[i];
            if (ts.type == 3 && (ts.code == 0 || ts.code == 1))
                verdict = 0;
            record_read(ts);
        }
        if (n < 16)
            break;
    }
    return verdict;
}

void lcd_touch::auto_timeout_back()
{
    const bool gui = g_gui_activity.exchange(false);
    const bool touched = lcd_touch_detect() == 0 || gui;
    if (touched)
        g_untouched_time = 0;
    records_counted();
    if (touched)
        return;
    if (g_update_flag.load() || g_untouched_time.load() > 100000 || g_auto_lock_time.load() == 120000 || g_qround_bar)
        return;
    const uint32_t idle = ++g_untouched_time;
    if (idle > g_back_to_mainwindow_time.load()) {
        if (g_numberkeyboard)
            g_numberkeyboard->hide();
        closePages();
    }
    if (idle > g_auto_lock_time.load() && g_page_focus.load() != PageId::LockWindow) {
        if (g_numberkeyboard)
            g_numberkeyboard->hide();
        showLockScreen();
    }
}

void lcd_touch::closePages()
{
    // Back of the page of `id`, when there is one.
    auto back = [](int id) {
        if (Page *page = Page::find(id))
            page->on_Button_back_clicked();
    };
    const uint8_t focus = g_page_focus.load();
    switch (focus) {
    case PageId::MachineState:
    case PageId::CustomMode:
        back(focus);
        break;
    case PageId::Option:
        back(PageId::Option);
        break;
    case PageId::InputChoose:
        back(PageId::InputChoose);
        if (Page::find(PageId::ImageLayout)) {
            back(PageId::ImageLayout);
            back(PageId::Option);
        }
        break;
    case PageId::InputCut:
    case PageId::EDIDset:
        back(focus);
        back(Page::find(PageId::InputChoose) ? PageId::InputChoose : PageId::Option);
        break;
    case PageId::OutputSet:
    case PageId::ImageLayout:
    case PageId::LinkOption:
    case PageId::ImageQuality:
    case PageId::AdvancedOption:
    case PageId::SmartMapping:
        back(focus);
        back(PageId::Option);
        break;
    default:
        // The status screen, the main menu, and the test chart, which stays.
        break;
    }
}

void lcd_touch::showLockScreen()
{
    const uint8_t below = g_page_focus.load();
    LockWindow *lock = new LockWindow();
    if (below != PageId::MainWindow)
        lock->setReturnFocus(below);
    g_lockwindow = lock;
    g_page_focus = PageId::LockWindow;
    // Shown over whatever runs modally (a page the idle handling leaves open,
    // such as the test chart), so the operator can touch it to leave.
    lock->setWindowModality(Qt::ApplicationModal);
    lock->show();
}
