#include "gui/host/host_touch_injector.h"

#include "gui/screen_stack.h"
#include "gui/tip.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <vector>

namespace {

// A finger that came down or lifted, at a screen point.
struct Gesture {
    bool press;
    QPoint at;
};

// Touches delivered, and those a notice took.
std::atomic<uint32_t> g_taps{0}, g_takenByNotice{0};

// The reports read so far and the press in progress. GUI thread only: the
// tick reads the device and the posted gestures run there.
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
        QCoreApplication *app = QCoreApplication::instance();
        if (app)
            for (const Gesture &g : m_gestures)
                QMetaObject::invokeMethod(app, [this, g] { send(g); }, Qt::QueuedConnection);
        m_gestures.clear();
    }

private:
    void send(const Gesture &g)
    {
        // A notice is modal: a touch that comes down or up while it shows is its.
        const bool noticeUp = g_tip && g_tip->isVisible();
        if (g.press) {
            m_pressNoticed = noticeUp;
        } else {
            if (m_pressNoticed || noticeUp)
                ++g_takenByNotice;
            m_pressNoticed = false;
            ++g_taps;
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

    int m_x = 0, m_y = 0;
    bool m_down = false, m_reported = false, m_pressNoticed = false;
    std::vector<Gesture> m_gestures;
    QPointer<QWidget> m_pressed;
};

HostTaps &hostTaps()
{
    static HostTaps taps;
    return taps;
}

} // namespace

void HostTouchInjector::recordRead(const platform::TouchRecord &record) { hostTaps().feed(record); }

void HostTouchInjector::recordsCounted() { hostTaps().deliver(); }

void HostTouchInjector::deviceReopened() { hostTaps() = HostTaps(); }

uint32_t HostTouchInjector::tapCount() { return g_taps.load(); }

uint32_t HostTouchInjector::tapsTakenByNotice() { return g_takenByNotice.load(); }
