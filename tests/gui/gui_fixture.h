#pragma once
// A fresh root, a parameter model of its own, the main window with the shared
// keypad and notice, pages opened without blocking, quiet diagnostics.
#include "app/wiring.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/zuvrampara.h"
#include "gui/gui_handoff.h"
#include "gui/gui_pages.h"
#include "gui/lcd_touch.h"
#include "gui/mainwindow.h"
#include "gui/numberkeyboard.h"
#include "gui/page_frame.h"
#include "gui/tip.h"
#include "k48_test_root.h"
#include "spin_until.h"
#include "platform/command_runner.h"
#include "gui/screen_stack.h"

#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

// A page's tab button when its sub-page is shown, and when it is not.
inline const QString kTabSelected = QStringLiteral("background-color:#4777FF;color:#FFFFFF");
inline const QString kTabDeselected = QStringLiteral("background-color:#10101C;color:#FFFFFF");

inline void ensureGuiApp()
{
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_gui";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    ScreenStack::install();
}

// Runs deferred deletions.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A press and release on `w` at screen positions.
inline void sendPressRelease(QWidget *w, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, w->mapFromGlobal(from), w->mapFromGlobal(from), from, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, w->mapFromGlobal(to), w->mapFromGlobal(to), to, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A finger on a widget: a press at its top left corner.
inline void touch(QWidget *w)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Touches a number field, clears the shared keypad it opens, types `digits`
// on it and confirms.
inline void typeOnKeypad(QWidget *field, const std::string &digits)
{
    touch(field);
    ASSERT_TRUE(g_numberkeyboard->isVisible());
    g_numberkeyboard->findChild<QWidget *>(QStringLiteral("ButtonC"))->metaObject();
    auto key = [](const QString &name) {
        QMetaObject::invokeMethod(g_numberkeyboard->findChild<QObject *>(name), "click");
    };
    key(QStringLiteral("ButtonC"));
    for (char d : digits)
        key(QStringLiteral("Button%1").arg(QLatin1Char(d)));
    key(QStringLiteral("Button_ok"));
}

// Another thread (the scaler's, say) holds para_mutex while this lives.
// With `giveUpMs` (scaled, test_time.h), it lets the mutex go by itself after that long, and
// gaveUp() says so: a test of code that must not wait for the mutex then
// fails where that code waits, instead of hanging.
class BlockHeldElsewhere {
public:
    explicit BlockHeldElsewhere(int giveUpMs = -1)
        : m_thread([this, giveUpMs] {
              ParaHandoff::mutex().lock();
              m_held.set_value();
              std::future<void> release = m_release.get_future();
              if (giveUpMs < 0)
                  release.wait();
              else if (release.wait_for(testtime::Limit(giveUpMs).duration()) == std::future_status::timeout)
                  m_gaveUp = true;
              ParaHandoff::mutex().unlock();
          })
    {
        m_held.get_future().wait();
    }
    bool gaveUp() const { return m_gaveUp; }
    ~BlockHeldElsewhere() { release(); }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_held, m_release;
    std::atomic<bool> m_gaveUp{false};
    std::thread m_thread;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApp();
        resetProcessGlobals();
        // The pages as the program reaches them, and the touch FIFO's reports
        // pressing the screen, as in the host's program.
        Wiring::wirePages();
        Wiring::wireTouch();
        g_debugSwitch = 0;
        g_lcd_lang_valid = 0x1F;
        g_language = 1;
        g_page_focus = 1;
        G_timeTicks = 1000;
        G_factoryage_ticks = 1000;
        // The GUI's own state.
        g_tip_flag = 0;
        // The idle handling starts afresh: no touch device, no taps under way,
        // and a press an earlier test left behind is taken now (one idle step
        // from a count of 0 does nothing else) rather than counted as activity
        // at this test's first tick.
        g_untouched_time = 0;
        lcd_touch::pInstance()->reopen();
        lcd_touch::pInstance()->auto_timeout_back();
        g_untouched_time = 0;
        GuiHandoff::clear();
        platform::CommandRunner::clearJournal();
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        PageFrame::setNonBlocking(true);
        if (!g_mainwindow) {
            g_mainwindow = new MainWindow();
            g_mainwindow->show();
        }
        window = g_mainwindow;
        // The one main window lives across tests: back to its first state.
        window->mode_window_close();
        if (!window->findChild<QWidget *>(QStringLiteral("widget"))->isHidden())
            window->on_tools_clicked();
        window->tip_pending = 0;
        g_mode_blank_check = 0;
        g_mode_select = 0;
        window->language_changed();
    }

    void TearDown() override
    {
        closeTopLevels();
        GuiHandoff::clear();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        model.reset();
        resetProcessGlobals();
    }

    // Closes every page and notice that is still open (the main window stays).
    static void closeTopLevels()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == g_mainwindow || w == g_numberkeyboard || w == g_tip)
                continue;
            if (w->isVisible()) {
                w->setAttribute(Qt::WA_DeleteOnClose);
                w->close();
            }
        }
        if (g_numberkeyboard)
            g_numberkeyboard->hide();
        if (g_tip)
            g_tip->hide();
        flushDeletes();
    }

    RAM_PARA_BLOCK &block() { return model->ram_para; }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->slot_update_timer_ticks();
    }
    template <typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    K48TestRoot root;
    std::unique_ptr<ZuvRamPara> model;
    MainWindow *window = nullptr;
};
