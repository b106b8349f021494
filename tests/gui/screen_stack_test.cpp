// The screen as the LCD stacks it: windows placed at the origin, shown and
// raised windows in front, the picture of the front, and the page in front
// (g_page_focus) always the window in front.
#include "gui_fixture.h"

#include "gui/lockwindow.h"
#include "gui/system/machinestate.h"
#include "gui/screen_stack.h"
#include "platform/paths.h"
#include "protocol/screen_shot.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPushButton>

namespace {

// A frameless window filled with one colour.
std::unique_ptr<QDialog> plain(const QColor &colour, QRect geometry = QRect())
{
    // This is a frameless dialog coloured by a stylesheet. With no geometry it takes the full
    // 800x480 size; otherwise it takes exactly the given rectangle.
    auto w = std::make_unique<QDialog>();
    w->setWindowFlag(Qt::FramelessWindowHint);
    w->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    if (geometry.isNull())
        w->resize(800, 480);
    else
        w->setGeometry(geometry);
    return w;
}

// SetUp hooks the screenshot command to ScreenStack::grab, and TearDown unhooks it so no later
// test calls into it.
class ScreenStackTest : public GuiTest {
protected:
    // The screenshot command asks for the stack's picture, as the start-up wires it.
    void SetUp() override
    {
        GuiTest::SetUp();
        ScreenShot::grab_screen = &ScreenStack::grab;
    }
    void TearDown() override
    {
        ScreenShot::grab_screen = nullptr;
        GuiTest::TearDown();
    }
    // The colour is read from the composed picture of the stack, not from a single window.
    static QColor grabbedAt(int x, int y) { return ScreenStack::grab().pixelColor(x, y); }
};

TEST_F(ScreenStackTest, ShownAndRaisedWindowsAreInFrontHiddenOnesLeave)
{
    // Each window fills the whole screen, so the centre pixel and the bottom-right corner both
    // tell which window is in front.
    const QColor red(200, 0, 0), green(0, 200, 0), blue(0, 0, 200);
    auto a = plain(red), b = plain(green), c = plain(blue);
    // Each step acts, then checks the front window, the colour at the centre and the window hit at
    // (799, 479). Hiding a window hands the front to the one shown or raised before it: after c
    // hides, a (raised last) is in front; after a hides, b is.
    struct Step {
        const char *what;
        std::function<void()> act;
        QDialog *front;
        QColor colour;
    } steps[] = {
        {"a shown", [&] { a->show(); }, a.get(), red},
        {"b shown over a", [&] { b->show(); }, b.get(), green},
        {"a raised", [&] { a->raise(); }, a.get(), red},
        {"c shown", [&] { c->show(); }, c.get(), blue},
        {"c hidden", [&] { c->hide(); }, a.get(), red},
        {"a hidden", [&] { a->hide(); }, b.get(), green},
        {"a shown again", [&] { a->show(); }, a.get(), red},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(ScreenStack::front(), s.front) << s.what;
        EXPECT_EQ(grabbedAt(400, 240), s.colour) << s.what;
        EXPECT_EQ(ScreenStack::windowAt(QPoint(799, 479)), s.front) << s.what;
    }
    // The list runs from back to front, so it ends with b and then a, which is in front. The
    // hidden c is not in it.
    const QList<QWidget *> all = ScreenStack::windows();
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all.mid(all.size() - 2), (QList<QWidget *>{b.get(), a.get()}));
    EXPECT_FALSE(all.contains(c.get()));
}

TEST_F(ScreenStackTest, WindowsNobodyPlacedSitAtTheOriginPlacedOnesStay)
{
    // An 800x480 dialog would be centred on the host's screen.
    auto page = plain(Qt::darkCyan);
    page->show();
    // An unplaced 800x480 window is moved to the origin.
    EXPECT_EQ(page->geometry(), QRect(0, 0, 800, 480));
    auto notice = plain(Qt::gray, QRect(310, 190, 180, 100));
    notice->show();
    // A placed window keeps its own position and size.
    EXPECT_EQ(notice->geometry(), QRect(310, 190, 180, 100));
    // The picture: the notice in its place over the page.
    const QImage img = ScreenStack::grab();
    EXPECT_EQ(img.size(), QSize(800, 480));
    // The 180x100 notice at (310, 190) covers up to (489, 289). One pixel past either edge, the
    // page shows through.
    EXPECT_EQ(img.pixelColor(310, 190), QColor(Qt::gray));
    EXPECT_EQ(img.pixelColor(489, 289), QColor(Qt::gray));
    EXPECT_EQ(img.pixelColor(309, 190), QColor(Qt::darkCyan));
    EXPECT_EQ(img.pixelColor(490, 289), QColor(Qt::darkCyan));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::darkCyan));
    // Hit-testing picks the topmost window that contains the point: the notice in the middle, the
    // page elsewhere.
    EXPECT_EQ(ScreenStack::windowAt(QPoint(400, 240)), notice.get());
    EXPECT_EQ(ScreenStack::windowAt(QPoint(100, 100)), page.get());
}

TEST_F(ScreenStackTest, ThePageInFrontIsTheWindowInFront)
{
    // This maps focus 0, 1 and 2 to the lock window, the main window and the machinestate page.
    auto pageOf = [](int focus) -> QWidget * {
        switch (focus) {
        case 0: return g_lockwindow;
        case 1: return g_mainwindow;
        case 2: return g_machinestate;
        default: return nullptr;
        }
    };
    auto button = [](QWidget *w, const char *name) {
        return w->findChild<QPushButton *>(QString::fromLatin1(name));
    };
    // As at start-up: the main window, then the status screen shown over it.
    g_lockwindow = new LockWindow();
    g_page_focus = 0;
    g_lockwindow->show();
    struct Step {
        const char *what;
        std::function<void()> act;
        int focus;
    } steps[] = {
        {"start", [] {}, 0},
        {"status screen left", [&] { button(g_lockwindow, "main_Button")->click(); }, 1},
        {"Back", [&] { button(window, "Button_back")->click(); }, 0},
        {"left again", [&] { button(g_lockwindow, "main_Button")->click(); }, 1},
        {"page opened", [&] { button(window, "machinestate")->click(); }, 2},
        {"idle lock over the page", [&] { ticks(51); }, 0},
        {"back to the page", [&] { button(g_lockwindow, "main_Button")->click(); }, 2},
        {"page closed", [&] { button(g_machinestate, "Button_back")->click(); }, 1},
    };
    // With auto-lock at 50 ticks and the return to the main window at 1000, ticks(51) brings the
    // lock window over the open page without closing it.
    lcd_touch::pInstance();
    g_back_to_mainwindow_time = 1000;
    g_auto_lock_time = 50;
    for (const Step &s : steps) {
        s.act();
        // Pages closed by Back are deleted first, so the stack no longer holds them when it is
        // checked.
        flushDeletes();
        ASSERT_EQ(g_page_focus.load(), s.focus) << s.what;
        ASSERT_NE(pageOf(s.focus), nullptr) << s.what;
        EXPECT_EQ(ScreenStack::front(), pageOf(s.focus)) << s.what;
        EXPECT_EQ(pageOf(s.focus)->geometry(), QRect(0, 0, 800, 480)) << s.what;
        const QImage shot = ScreenStack::grab();
        // The screen picture must equal the front window's own rendering. That rendering is
        // converted to the screenshot's format so that only the pixels are compared.
        EXPECT_EQ(shot, pageOf(s.focus)->grab().toImage().convertToFormat(shot.format())) << s.what;
    }
}

TEST_F(ScreenStackTest, ScreenshotFileIsThePictureOfTheFront)
{
    auto page = plain(QColor(12, 34, 56));
    page->show();
    // take() writes the PNG to /123.png under the platform path mapping. The reported length must
    // equal that file's size in bytes.
    ScreenShot::take();
    QFile f(platform::Paths::map(QStringLiteral("/123.png")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray png = f.readAll();
    EXPECT_EQ(ScreenShot::length(), uint32_t(png.size()));
    const QImage img = QImage::fromData(png, "PNG");
    ASSERT_EQ(img.size(), QSize(800, 480));
    // Two opposite corners both hold the page colour, so the saved image is the full 800x480 front
    // window.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(12, 34, 56));
    EXPECT_EQ(img.pixelColor(799, 479), QColor(12, 34, 56));
}

} // namespace
