// The look every page shares: the Back button's place and picture, and tab
// and choice buttons drawn flat (the tab's own colour edge to edge, a choice
// by its picture alone).
#include "gui_fixture.h"

#include "gui/mapping/smartmapping.h"
#include "gui/mapping/test_chart.h"
#include "gui/picture/imagelayout.h"
#include "gui/picture/imagequality.h"
#include "gui/picture/inputchoose.h"
#include "gui/picture/inputcut.h"
#include "gui/setup/custommode.h"
#include "gui/setup/linkoption.h"
#include "gui/setup/outputset.h"
#include "gui/system/advancedoption.h"
#include "gui/system/edidset.h"
#include "gui/system/machinestate.h"
#include "gui/system/option.h"

#include <QImage>
#include <QPushButton>
#include <QSet>
#include <functional>

namespace {

class PageLookTest : public GuiTest {
protected:
    static QPushButton *pushButton(QWidget *page, const char *name)
    {
        return page->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // The colours of the ring `width` pixels wide just inside `button`'s
    // edge, as the page draws it.
    static QSet<QRgb> edgeColours(QWidget *page, QPushButton *button, int width)
    {
        const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r(button->mapTo(page, QPoint(0, 0)), button->size());
        QSet<QRgb> colours;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const bool inner = x >= r.left() + width && x <= r.right() - width && y >= r.top() + width &&
                                   y <= r.bottom() - width;
                if (!inner)
                    colours.insert(shot.pixel(x, y) | 0xFF000000u);
            }
        return colours;
    }
    // The communication page on its network tab.
    static QWidget *linkNetwork()
    {
        LinkOption *p = PageFrame::open(g_linkoption, PageId::Option);
        p->on_Button_wlan_clicked();
        return p;
    }
    // ... after Cancel, which highlights it.
    static QWidget *linkCancelled()
    {
        LinkOption *p = PageFrame::open(g_linkoption, PageId::Option);
        p->on_Button_wlan_clicked();
        p->on_Button_net_cancel_clicked();
        return p;
    }
    static QString names(const QSet<QRgb> &colours)
    {
        QStringList out;
        for (QRgb c : colours)
            out << QColor(c).name();
        out.sort();
        return out.join(QLatin1Char(' '));
    }
};

// Every page's Back button where its form puts it, with the back arrow at
// 32 x 32; the main menu's stays where its own form has it.
TEST_F(PageLookTest, EveryPagesBackButtonSitsWhereItsFormPutsIt)
{
    const QRect pageBack(11, 11, 50, 50);
    struct {
        const char *page;
        std::function<QWidget *()> open;
        QRect back;
    } cases[] = {
        {"MainWindow", [this] { return static_cast<QWidget *>(window); }, QRect(20, 15, 63, 45)},
        {"Option", [] { return PageFrame::open(g_option, PageId::MainWindow); }, pageBack},
        {"MachineState", [] { return PageFrame::open(g_machinestate, PageId::MainWindow); }, pageBack},
        {"CustomMode", [] { return PageFrame::open(g_custommode, PageId::MainWindow); }, pageBack},
        {"InputChoose", [] { return PageFrame::open(g_inputchoose, PageId::MainWindow); }, pageBack},
        {"OutputSet", [] { return PageFrame::open(g_outputset, PageId::Option); }, pageBack},
        {"LinkOption", [] { return PageFrame::open(g_linkoption, PageId::Option); }, pageBack},
        {"AdvancedOption", [] { return PageFrame::open(g_advancedoption, PageId::Option); }, pageBack},
        {"test_chart", [] { return PageFrame::open(g_test_chart, PageId::Option); }, pageBack},
        {"SmartMapping", [] { return PageFrame::open(g_smartmapping, PageId::Option); }, pageBack},
        {"ImageLayout", [] { return PageFrame::open(g_imagelayout, PageId::Option); }, pageBack},
        {"ImageQuality", [] { return PageFrame::open(g_imagequality, PageId::Option); }, pageBack},
        {"InputCut", [] { return PageFrame::open(g_inputcut, PageId::Option); }, pageBack},
        {"EDIDset", [] { return PageFrame::open(g_edidset, PageId::InputChoose); }, pageBack},
    };
    for (auto &c : cases) {
        QWidget *page = c.open();
        QPushButton *back = pushButton(page, "Button_back");
        ASSERT_NE(back, nullptr) << c.page;
        EXPECT_EQ(back->mapTo(page, QPoint(0, 0)), c.back.topLeft()) << c.page;
        EXPECT_EQ(back->size(), c.back.size()) << c.page;
        EXPECT_EQ(back->property("png").toString(), QStringLiteral(":/png/back.png")) << c.page;
        EXPECT_EQ(back->iconSize(), QSize(32, 32)) << c.page;
        EXPECT_EQ(back->focusPolicy(), Qt::NoFocus) << c.page;
        if (page != window)
            closeTopLevels();
    }
}

// The tabs of the communication page look like those of the quality and
// output pages: flat, the chosen one blue and the others the dark ground
// from edge to edge; its two connection modes are their pictures alone; its
// Cancel and Apply keep their white frame, as the output page's do.
TEST_F(PageLookTest, TabsAreFlatAndChoicesAreTheirPicturesAlone)
{
    const QRgb blue = qRgb(0x47, 0x77, 0xFF);
    const QRgb dark = qRgb(0x10, 0x10, 0x1C);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    struct {
        const char *page;
        std::function<QWidget *()> open;
        const char *button;
        QSet<QRgb> edge;
    } cases[] = {
        {"ImageQuality", [] { return PageFrame::open(g_imagequality, PageId::Option); }, "Button_quality", {blue}},
        {"ImageQuality", [] { return PageFrame::open(g_imagequality, PageId::Option); }, "Button_temperature", {dark}},
        {"OutputSet", [] { return PageFrame::open(g_outputset, PageId::Option); }, "Button_ledset", {blue}},
        {"OutputSet", [] { return PageFrame::open(g_outputset, PageId::Option); }, "Button_lanset", {dark}},
        {"OutputSet", [] { return PageFrame::open(g_outputset, PageId::Option); }, "Button_cancel1", {white, blue}},
        {"OutputSet", [] { return PageFrame::open(g_outputset, PageId::Option); }, "Button_apply1", {white, dark}},
        {"LinkOption", [] { return PageFrame::open(g_linkoption, PageId::Option); }, "Button_com", {blue}},
        {"LinkOption", [] { return PageFrame::open(g_linkoption, PageId::Option); }, "Button_wlan", {dark}},
        {"LinkOption", [] { return PageFrame::open(g_linkoption, PageId::Option); }, "Button_usb", {dark}},
        {"LinkOption/network", linkNetwork, "Button_com", {dark}},
        {"LinkOption/network", linkNetwork, "Button_wlan", {blue}},
        // The 32 x 32 picture in a 50 x 50 button leaves a 9-pixel margin:
        // the page's dark ground shows there, nothing of a button.
        {"LinkOption/network", linkNetwork, "Button_direct", {dark}},
        {"LinkOption/network", linkNetwork, "Button_IP", {dark}},
        // Cancel and Apply: their white frame around the fill, highlighted or not.
        {"LinkOption/cancel", linkCancelled, "Button_net_cancel", {white, blue}},
        {"LinkOption/cancel", linkCancelled, "Button_net_apply", {white, dark}},
    };
    for (auto &c : cases) {
        QWidget *page = c.open();
        QPushButton *b = pushButton(page, c.button);
        ASSERT_NE(b, nullptr) << c.page << " " << c.button;
        const QSet<QRgb> edge = edgeColours(page, b, 6);
        EXPECT_EQ(edge, c.edge) << c.page << " " << c.button << ": " << names(edge).toStdString() << " for "
                                << names(c.edge).toStdString();
        closeTopLevels();
    }
    // The tabs stay where the form puts them on the page.
    LinkOption *link = PageFrame::open(g_linkoption, PageId::Option);
    const struct {
        const char *tab;
        QRect at;
    } tabs[] = {{"Button_com", QRect(20, 78, 155, 60)},
                {"Button_wlan", QRect(20, 140, 155, 60)},
                {"Button_usb", QRect(20, 202, 155, 60)}};
    for (auto t : tabs) {
        QPushButton *b = pushButton(link, t.tab);
        EXPECT_EQ(QRect(b->mapTo(link, QPoint(0, 0)), b->size()), t.at) << t.tab;
    }
}

} // namespace
