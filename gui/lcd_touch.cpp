#include "gui/lcd_touch.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/QRoundProgressBar.h"
#include "gui/lockwindow.h"
#include "gui/numberkeyboard.h"
#include "gui/page.h"
#include "gui/tip.h"
#include "platform/line_log.h"
#include "platform/touch_source.h"
#include "protocol/screen_stack.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <vector>

std::atomic<uint32_t> g_untouched_time{0};
lcd_touch *lcd_touch::p_lcd_touch = nullptr;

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

#ifndef K48_BOARD
// The host has no touch controller driver in Qt: a complete report in the
// touch FIFO (ABS_X, ABS_Y, BTN_TOUCH 1, SYN ... BTN_TOUCH 0, SYN) becomes a
// press where the finger went down and a release where it came up, in
// 800x480 screen coordinates, delivered to the window in front at that point
// as the panel's own driver would deliver it on the board.
class HostTaps {
public:
    void feed(const platform::TouchRecord &r)
    {
        constexpr uint16_t evSyn = 0, evKey = 1, evAbs = 3, absX = 0, absY = 1, btnTouch = 0x14A;
        if (r.type == evAbs && r.code == absX)
            m_x = r.value;
        else if (r.type == evAbs && r.code == absY)
            m_y = r.value;
        else if (r.type == evKey && r.code == btnTouch)
            m_down = r.value != 0;
        else if (r.type == evSyn && m_down != m_reported) {
            m_reported = m_down;
            m_gestures.push_back({m_down, QPoint(m_x, m_y)});
        }
    }
    // Posts what the reports read so far asked for, in order.
    void deliver()
    {
        for (const Gesture &g : m_gestures)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this, g] { send(g); }, Qt::QueuedConnection);
        m_gestures.clear();
    }

private:
    struct Gesture {
        bool press;
        QPoint at;
    };

    void send(const Gesture &g)
    {
        // A notice is modal: a touch that comes down or up while it shows is its.
        const bool noticeUp = g_tip && g_tip->isVisible();
        if (g.press) {
            m_pressNoticed = noticeUp;
        } else {
            if (m_pressNoticed || noticeUp)
                ++s_takenByNotice;
            m_pressNoticed = false;
            ++s_taps;
        }
        // The release goes where the press went, wherever the finger left.
        QWidget *target = g.press || !m_pressed ? ScreenStack::windowAt(g.at) : m_pressed.data();
        m_pressed = g.press ? target : nullptr;
        if (!target)
            return;
        const QPointF local = g.at - target->geometry().topLeft();
        QMouseEvent event(g.press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, local, g.at,
                          Qt::LeftButton, g.press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // Through the window, so that modal pages block what lies under them.
        if (QWindow *handle = target->windowHandle())
            QCoreApplication::sendEvent(handle, &event);
        else
            QCoreApplication::sendEvent(target, &event);
    }

public:
    // Touches (press and release) delivered, and those a notice took.
    static std::atomic<uint32_t> s_taps, s_takenByNotice;

private:
    int m_x = 0, m_y = 0;
    bool m_down = false, m_reported = false, m_pressNoticed = false;
    std::vector<Gesture> m_gestures;
    QPointer<QWidget> m_pressed;
};

std::atomic<uint32_t> HostTaps::s_taps{0};
std::atomic<uint32_t> HostTaps::s_takenByNotice{0};

HostTaps &hostTaps()
{
    static HostTaps taps;
    return taps;
}
#endif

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
#ifndef K48_BOARD
    hostTaps() = HostTaps();
#endif
    lcd_touch_init();
}

bool lcd_touch::deviceOpen() const { return touch_fd >= 0; }

#ifndef K48_BOARD
uint32_t lcd_touch::hostTapCount() { return HostTaps::s_taps.load(); }

uint32_t lcd_touch::hostTapsTakenByNotice() { return HostTaps::s_takenByNotice.load(); }
#endif

void lcd_touch::noteActivity() { g_gui_activity = true; }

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
#ifndef K48_BOARD
            hostTaps().feed(ts);
#endif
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
#ifndef K48_BOARD
    // Once the idle count has seen the touch, as on the board.
    hostTaps().deliver();
#endif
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
