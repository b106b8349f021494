// The communication page: the serial tab's fixed values, the octet rows and
// the keypad, Apply writing the settings and putting the address on eth0,
// and what Apply refuses.
#include "gui_fixture.h"

#include "core/config_engine.h"
#include "eth0_commands.h"
#include "gui/my_lineedit.h"
#include "gui/setup/linkoption.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// Fixture for the communication page. It rebuilds the config engine for each test and watches the
// model's refresh signal. It reads the stored settings and the command journal to see what Apply
// wrote and ran.
class LinkOptionTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The engine is destroyed then created again before the page opens. This lets its start-up
        // steps run fresh each test.
        ConfigEngine::destroyInstance();
        ConfigEngine::pInstance();  // start-up steps done before the page
        // The journal is cleared after the engine's start-up, so tests see only commands the page
        // runs.
        platform::CommandRunner::clearJournal();
        page = PageFrame::open(g_linkoption, PageId::Option);
        // Set up after the page opens, so the spy records only events raised by the test's own
        // actions.
        spy = std::make_unique<QSignalSpy>(model.get(), &ZuvRamPara::sig_update_para);
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        // The engine goes after the base teardown, so the next SetUp starts with none.
        ConfigEngine::destroyInstance();
    }
    My_lineEdit *field(const QString &name) { return page->findChild<My_lineEdit *>(name); }
    QString text(const QString &name) { return field(name)->text(); }
    QPushButton *button(const char *name) { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QString label(const char *name) { return page->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    void type(const QString &name, const std::string &digits) { typeOnKeypad(field(name), digits); }
    // The four octets of a row, joined with dots.
    QString row(const char *prefix) { return page->rowAddress(QString::fromLatin1(prefix)); }
    void setRow(const char *prefix, const QString &address)
    {
        // Writes the octets straight into the fields, skipping the keypad. parts.value gives an
        // empty string for a missing part, so "192.168.0." leaves the fourth gateway field empty.
        const QStringList parts = address.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            field(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i + 1))->setText(parts.value(i));
    }
    QString setting(const char *key)
    {
        // The settings file sits under the fixture's root, and keys live in the "config" group.
        QSettings ini(QString::fromStdString(root.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("config/%1").arg(QLatin1String(key))).toString();
    }
    // Touches a field and deletes its value on the keypad down to nothing.
    void empty(const QString &name)
    {
        touch(field(name));
        ASSERT_TRUE(g_numberkeyboard->isVisible());
        // Four deletes empty any octet of up to three digits. The assert checks the keypad really
        // shows nothing before OK sends it.
        for (int i = 0; i < 4; ++i)
            QMetaObject::invokeMethod(g_numberkeyboard->findChild<QObject *>(QStringLiteral("ButtonX")), "click");
        ASSERT_EQ(g_numberkeyboard->text(), QString());
        QMetaObject::invokeMethod(g_numberkeyboard->findChild<QObject *>(QStringLiteral("Button_ok")), "click");
    }
    // The refresh events the page raised (the done notice follows event 1).
    std::vector<int> events()
    {
        std::vector<int> out;
        for (const QList<QVariant> &e : *spy)
            out.push_back(e.at(0).toInt());
        // Clearing makes each call return only the events raised since the last call.
        spy->clear();
        return out;
    }

    LinkOption *page = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(LinkOptionTest, OpensOnTheSerialTabWithTheFixedValuesAndTheStoredAddresses)
{
    auto *stack = page->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(button("Button_com")->styleSheet(), kTabSelected);
    EXPECT_EQ(label("label_num_baud"), QStringLiteral("115200"));
    EXPECT_EQ(label("label_num_bit"), QStringLiteral("8"));
    EXPECT_EQ(label("label_num_stop"), QStringLiteral("1"));
    // The rows come from the stored settings; the baud, data bits and stop bits labels are fixed.
    EXPECT_EQ(row("lineEditIp"), QStringLiteral("192.168.0.199"));
    EXPECT_EQ(row("lineEditMask"), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(row("lineEditGate"), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(text(QStringLiteral("lineEditIp4")), QStringLiteral("199"));
    EXPECT_EQ(button("Button_direct")->property("png").toString(), QStringLiteral(":/png/checked.png"));
    EXPECT_EQ(button("Button_IP")->property("png").toString(), QStringLiteral(":/png/unchecked.png"));
    EXPECT_EQ(g_page_focus.load(), PageId::LinkOption);
    // Opening wrote nothing and ran nothing.
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}

TEST_F(LinkOptionTest, TabsAndModeMarksSwapTheirHighlights)
{
    auto *stack = page->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    struct {
        const char *tab;
        int index;
        const char *previous;
    } cases[] = {{"Button_wlan", 1, "Button_com"}, {"Button_usb", 2, "Button_wlan"}, {"Button_com", 0, "Button_usb"}};
    for (auto c : cases) {
        button(c.tab)->click();
        EXPECT_EQ(stack->currentIndex(), c.index) << c.tab;
        EXPECT_EQ(button(c.tab)->styleSheet(), kTabSelected) << c.tab;
        EXPECT_EQ(button(c.previous)->styleSheet(), kTabDeselected) << c.tab;
    }
    // The direct and IP marks exclude each other: checking one unchecks the other.
    button("Button_IP")->click();
    EXPECT_EQ(button("Button_direct")->property("png").toString(), QStringLiteral(":/png/unchecked.png"));
    EXPECT_EQ(button("Button_IP")->property("png").toString(), QStringLiteral(":/png/checked.png"));
    button("Button_direct")->click();
    EXPECT_EQ(button("Button_direct")->property("png").toString(), QStringLiteral(":/png/checked.png"));
    // The marks change nothing else.
    EXPECT_EQ(row("lineEditIp"), QStringLiteral("192.168.0.199"));
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}

TEST_F(LinkOptionTest, TypedOctetsAreTakenInRangeAndTheGatewayFollowsTheFirstThree)
{
    struct {
        const char *field, *typed;
        const char *ip, *mask, *gate;
    } cases[] = {
        {"lineEditIp3", "10", "192.168.10.199", "255.255.255.0", "192.168.10.1"},
        {"lineEditIp1", "172", "172.168.10.199", "255.255.255.0", "172.168.10.1"},
        {"lineEditIp2", "16", "172.16.10.199", "255.255.255.0", "172.16.10.1"},
        {"lineEditIp4", "20", "172.16.10.20", "255.255.255.0", "172.16.10.1"},
        {"lineEditMask3", "0", "172.16.10.20", "255.255.0.0", "172.16.10.1"},
        {"lineEditGate4", "254", "172.16.10.20", "255.255.0.0", "172.16.10.254"},
        {"lineEditGate1", "10", "172.16.10.20", "255.255.0.0", "10.16.10.254"},
        {"lineEditIp4", "255", "172.16.10.255", "255.255.0.0", "10.16.10.254"},
        // Cleared on the keypad, which shows 0 then.
        {"lineEditGate2", "", "172.16.10.255", "255.255.0.0", "10.0.10.254"},
        // Refused: past an octet, and an entry deleted down to nothing (the
        // address and the gateway rows unchanged).
        {"lineEditIp3", "256", "172.16.10.255", "255.255.0.0", "10.0.10.254"},
        {"lineEditIp2", nullptr, "172.16.10.255", "255.255.0.0", "10.0.10.254"},
        {"lineEditMask1", "999", "172.16.10.255", "255.255.0.0", "10.0.10.254"},
    };
    for (auto c : cases) {
        // typed set to nullptr means the entry is deleted to nothing through empty rather than
        // typed.
        if (c.typed)
            type(QString::fromLatin1(c.field), c.typed);
        else
            empty(QString::fromLatin1(c.field));
        EXPECT_EQ(row("lineEditIp"), QString::fromLatin1(c.ip)) << c.field << " " << (c.typed ? c.typed : "<deleted>");
        EXPECT_EQ(row("lineEditMask"), QString::fromLatin1(c.mask)) << c.field << " " << (c.typed ? c.typed : "<deleted>");
        EXPECT_EQ(row("lineEditGate"), QString::fromLatin1(c.gate)) << c.field << " " << (c.typed ? c.typed : "<deleted>");
    }
    // Typing writes nothing by itself.
    EXPECT_EQ(setting("IPAddress"), QStringLiteral("192.168.0.199"));
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}

TEST_F(LinkOptionTest, ApplyStoresAllThreeAndPutsTheAddressOnEth0OnlyWhenSomethingChanged)
{
    // Apply and Cancel are tested from the second tab.
    button("Button_wlan")->click();
    // Unchanged: nothing written, nothing run, no notice.
    button("Button_net_apply")->click();
    // Apply still swaps the highlight to itself when nothing changed.
    EXPECT_EQ(button("Button_net_apply")->styleSheet(), kTabSelected);
    EXPECT_EQ(button("Button_net_cancel")->styleSheet(), kTabDeselected);
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
    EXPECT_TRUE(events().empty());

    type(QStringLiteral("lineEditIp3"), "10");
    button("Button_net_apply")->click();
    EXPECT_EQ(setting("IPAddress"), QStringLiteral("192.168.10.199"));
    EXPECT_EQ(setting("SubNetMask"), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(setting("GateWay"), QStringLiteral("192.168.10.1"));
    // A changed apply writes all three settings. It runs "sync" and then the eth0 address commands
    // for the new rows, in that order, and raises refresh event 1.
    std::vector<std::string> want = {"sync"};
    for (const std::string &c : eth0AddressCommands("192.168.10.199", "255.255.255.0", "192.168.10.1"))
        want.push_back(c);
    EXPECT_EQ(platform::CommandRunner::journal(), want);
    EXPECT_EQ(g_str_ip.get(), QStringLiteral("192.168.10.199"));
    EXPECT_EQ(g_str_gateway.get(), QStringLiteral("192.168.10.1"));
    EXPECT_EQ(events(), std::vector<int>{1});

    // The same rows again: the globals hold them now, so nothing happens.
    platform::CommandRunner::clearJournal();
    // The globals updated by the first Apply now match the rows, so Apply sees no change.
    button("Button_net_apply")->click();
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
    EXPECT_TRUE(events().empty());

    button("Button_net_cancel")->click();
    EXPECT_EQ(button("Button_net_cancel")->styleSheet(), kTabSelected);
    EXPECT_EQ(button("Button_net_apply")->styleSheet(), kTabDeselected);
    EXPECT_EQ(row("lineEditIp"), QStringLiteral("192.168.10.199"));  // Cancel restores nothing
}

TEST_F(LinkOptionTest, ApplyRefusesRowsThatAreNotAddressesAndWritesNothing)
{
    struct {
        const char *ip, *mask, *gate;
    } cases[] = {
        {"192.168..199", "255.255.255.0", "192.168.0.1"},    // an emptied octet
        {"192.168.0.199", "255.255.255.0", "192.168.0."},    // the same in the gateway
        {"192.168.0.300", "255.255.255.0", "192.168.0.1"},   // past an octet
        {"192.168.0.-1", "255.255.255.0", "192.168.0.1"},    // a sign
        {"192.168.0.1 ", "255.255.255.0", "192.168.0.1"},    // a blank
        {"192.168.0.199", "255.0.255.0", "192.168.0.1"},     // a mask with a hole
        {"192.168.0.199", "255.255.255.0", "192.168.0.x"},   // not a number
    };
    const QByteArray before = root.read("/data/configs/tcpip.ini");
    for (auto c : cases) {
        // Rows are set directly so values the keypad would never send can reach Apply.
        setRow("lineEditIp", QString::fromLatin1(c.ip));
        setRow("lineEditMask", QString::fromLatin1(c.mask));
        setRow("lineEditGate", QString::fromLatin1(c.gate));
        button("Button_net_apply")->click();
        // Each refused case leaves the file byte for byte as it was. No command runs, g_str_ip
        // keeps the stored address and no event is raised.
        EXPECT_EQ(root.read("/data/configs/tcpip.ini"), before) << c.ip << " " << c.mask << " " << c.gate;
        EXPECT_TRUE(platform::CommandRunner::journal().empty()) << c.ip << " " << c.mask << " " << c.gate;
        EXPECT_EQ(g_str_ip.get(), QStringLiteral("192.168.0.199"));
        EXPECT_TRUE(events().empty()) << c.ip;
    }
}

TEST_F(LinkOptionTest, TextsAndKeypadTitlesFollowTheLanguage)
{
    struct {
        int language;
        const char *title, *apply, *mask, *keyMask, *keyGate;
    } cases[] = {
        {0, "通讯设置", "应用", "子网掩码", "掩码", "网关"},
        {1, "Communication", "Apply", "Mask", "mask", "gateway"},
        {2, "Подключение", "OK", "Маска", "mask", "gateway"},
        {3, "Cài đặt giao tiếp", "Đồng ý", "Cài đặt mặt lạ con", "mask", "gateway"},
        {4, "通訊設置", "應用", "子網掩碼", "掩碼", "網關"},
    };
    button("Button_wlan")->click();
    for (auto c : cases) {
        g_language = uint32_t(c.language);
        page->language_changed();
        EXPECT_EQ(label("label_title"), QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(button("Button_net_apply")->text(), QString::fromUtf8(c.apply)) << c.language;
        EXPECT_EQ(label("label_netmask"), QString::fromUtf8(c.mask)) << c.language;
        struct {
            const char *field, *title;
        } keypads[] = {{"lineEditIp2", "IP"}, {"lineEditMask4", c.keyMask}, {"lineEditGate1", c.keyGate}};
        for (auto k : keypads) {
            touch(field(QString::fromLatin1(k.field)));
            EXPECT_EQ(g_numberkeyboard->findChild<QLabel *>(QStringLiteral("label"))->text(), QString::fromUtf8(k.title))
                << c.language << " " << k.field;
            g_numberkeyboard->hide();
        }
    }
    // A language whose bit is clear falls back to English.
    g_lcd_lang_valid = 0x02;
    g_language = 2;
    page->language_changed();
    EXPECT_EQ(label("label_title"), QStringLiteral("Communication"));
}

TEST_F(LinkOptionTest, BackReturnsToTheSettingsMenu)
{
    button("Button_back")->click();
    // The page deletes itself later, so deletes are flushed before checking that the pointer is
    // cleared and focus is back on Option.
    flushDeletes();
    EXPECT_EQ(g_linkoption, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::Option);
}

} // namespace
