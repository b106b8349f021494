// The advanced page's other settings (switch effect, audio window, SDI
// reset, Wi-Fi switch, dot-by-dot), its three factory resets and its aging
// log behind the access code.
#include "advanced_page_fixture.h"

#include "cloud/k48_wifi_config.h"
#include "core/access_code.h"
#include "core/config_engine.h"
#include "core/source_requests.h"
#include "core/utils.h"
#include "eth0_commands.h"
#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"
#include "gui/system/aging_view.h"
#include "gui/system/other_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <algorithm>

namespace {

using namespace RamPara;

// The window records follow one another from WINDOW, WINDOW_SIZE bytes each, so rec(2) is WINDOW +
// 2 * WINDOW_SIZE; field offsets such as WIN_FLAGS are added to it.
constexpr size_t rec(int w) { return WINDOW + WINDOW_SIZE * size_t(w); }

// --- the block rules ------------------------------------------------------

RAM_PARA_BLOCK zeroBlock()
{
    // Every byte is zeroed so that each rule test sees only the fields it writes, with no defaults
    // left over.
    RAM_PARA_BLOCK b;
    std::memset(b.bytes, 0, sizeof b.bytes);
    return b;
}

// setFade(true) writes 1 into the low byte of SWITCH_EFFECT (0x0400 becomes 0x0401), 0x3C into the
// low byte of both fade words of each of the 16 windows (0x0205 becomes 0x023C), and sets bit 0x04
// in each flags word (0x0103 becomes 0x0107). Turning it off clears only that effect byte and that
// bit; the fade times stay.
TEST(OtherSettingsRules, FadeSetsEveryFadeTimeAndBitSeamlessClearsOnlyTheBits)
{
    RAM_PARA_BLOCK b = zeroBlock();
    for (int w = 0; w < 16; ++w) {
        b.setU16(rec(w) + WIN_FLAGS, 0x0103);       // black, freeze, dot-by-dot
        b.setU16(FADE + 4 * w, 0x0205);              // high bytes must stay
        b.setU16(FADE + 4 * w + 2, 0x0307);
    }
    b.setU16(SWITCH_EFFECT, 0x0400);
    OtherSettings::setFade(b, true);
    EXPECT_EQ(b.u16(SWITCH_EFFECT), 0x0401);
    for (int w = 0; w < 16; ++w) {
        EXPECT_EQ(b.u16(FADE + 4 * w), 0x023C) << w;
        EXPECT_EQ(b.u16(FADE + 4 * w + 2), 0x033C) << w;
        EXPECT_EQ(b.u16(rec(w) + WIN_FLAGS), 0x0107) << w;
    }
    // The first byte after the 16th record stays 0, so the fade loop writes exactly 16 records.
    EXPECT_EQ(b.u8(rec(16)), 0) << "nothing past the 16 records";
    EXPECT_TRUE(OtherSettings::fadeOn(b));

    OtherSettings::setFade(b, false);
    EXPECT_EQ(b.u16(SWITCH_EFFECT), 0x0400);
    EXPECT_FALSE(OtherSettings::fadeOn(b) && b.u8(SWITCH_EFFECT));
    for (int w = 0; w < 16; ++w) {
        EXPECT_EQ(b.u16(FADE + 4 * w), 0x023C) << "fade times stay " << w;
        EXPECT_EQ(b.u16(rec(w) + WIN_FLAGS), 0x0103) << w;
    }
}

// setDotByDot writes 1 or 0 into the DOT_BY_DOT word and puts the same value into the high byte of
// every flags word, keeping the low byte: 0xFE05 becomes 0x0105 and then 0x0005.
TEST(OtherSettingsRules, DotByDotWritesItsByteAndEveryFlagsHighByte)
{
    RAM_PARA_BLOCK b = zeroBlock();
    for (int w = 0; w < 16; ++w)
        b.setU16(rec(w) + WIN_FLAGS, 0xFE05);
    OtherSettings::setDotByDot(b, true);
    EXPECT_EQ(b.u16(DOT_BY_DOT), 1);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(b.u16(rec(w) + WIN_FLAGS), 0x0105) << w;
    OtherSettings::setDotByDot(b, false);
    EXPECT_EQ(b.u16(DOT_BY_DOT), 0);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(b.u16(rec(w) + WIN_FLAGS), 0x0005) << w;

    // Shown as on: a record that is on with a flags high byte, or the word.
    struct {
        // In each case one record is given an on word and a flags word, and the block gets a
        // DOT_BY_DOT word. Window 15 shows that the scan reaches the last record. Flags 0x00FF
        // show that only the high byte counts. An on word of 0x0100 is read as off. The DOT_BY_DOT
        // word alone is enough to show the setting as on.
        int window;
        uint16_t on, flags, word;
        bool shown;
    } cases[] = {{0, 1, 0x0100, 0, true},  {15, 1, 0x0200, 0, true}, {3, 0, 0x0100, 0, false},
                 {3, 1, 0x00FF, 0, false}, {3, 0, 0, 1, true},        {3, 0x0100, 0x0100, 0, false}};
    for (auto c : cases) {
        // Each case starts from a fresh zero block so that the records of one case cannot turn on
        // another.
        RAM_PARA_BLOCK d = zeroBlock();
        d.setU16(rec(c.window) + WIN_ON, c.on);
        d.setU16(rec(c.window) + WIN_FLAGS, c.flags);
        d.setU16(DOT_BY_DOT, c.word);
        EXPECT_EQ(OtherSettings::dotByDotOn(d), c.shown) << c.window << " " << c.on << " " << c.flags;
    }
}

// audioWindow keeps the stored index only when that window is among the six and is on; otherwise
// it gives 0. audioItem is that window's position among the windows that are on, or -1 when that
// window is off. For "011111" with 5 stored, windows 1 to 5 are on and window 5 is the fifth of
// them, so the item is 4.
TEST(OtherSettingsRules, TheAudioListCountsTheWindowsThatAreOn)
{
    struct {
        const char *on;  // windows 0..5
        uint16_t stored;
        int window, item;
    } cases[] = {
        {"101000", 2, 2, 1},  // windows 0 and 2 on: the second item is window 2
        {"101000", 0, 0, 0},
        {"101000", 1, 0, 0},  // window 1 is off: checked to 0
        {"101000", 9, 0, 0},  // past the six windows: 0
        {"001100", 0, 0, -1}, // window 0 off: no current item
        {"011111", 5, 5, 4},
    };
    for (auto c : cases) {
        RAM_PARA_BLOCK b = zeroBlock();
        for (int w = 0; w < 6; ++w)
            b.setU16(rec(w) + WIN_ON, c.on[w] == '1' ? 1 : 0);
        b.setU16(AUDIO_WINDOW, c.stored);
        EXPECT_EQ(OtherSettings::audioWindow(b), c.window) << c.on << " " << c.stored;
        EXPECT_EQ(OtherSettings::audioItem(b), c.item) << c.on << " " << c.stored;
    }
    RAM_PARA_BLOCK b = zeroBlock();
    b.setU16(rec(0) + WIN_ON, 1);
    b.setU16(rec(2) + WIN_ON, 1);
    // nthWindowOn counts from 0 over the windows that are on. With windows 0 and 2 on, n = 1 gives
    // 2, while n = 2 and any negative n give -1.
    EXPECT_EQ(OtherSettings::nthWindowOn(b, 0), 0);
    EXPECT_EQ(OtherSettings::nthWindowOn(b, 1), 2);
    EXPECT_EQ(OtherSettings::nthWindowOn(b, 2), -1);
    EXPECT_EQ(OtherSettings::nthWindowOn(b, -1), -1);
}

// differs compares only the fields the sub-page shows. These are SWITCH_EFFECT, AUDIO_WINDOW, the
// volume and audio bytes of the stored audio window (window 2 here), and the on and flags words of
// records 0 to 5. A change to record 6, BRIGHTNESS or DOT_BY_DOT reloads nothing.
TEST(OtherSettingsRules, TheRefreshReloadsOnlyForTheFieldsTheSubPageShows)
{
    RAM_PARA_BLOCK live = zeroBlock();
    live.setU16(AUDIO_WINDOW, 2);
    struct {
        size_t offset;
        bool reload;
    } cases[] = {{SWITCH_EFFECT, true},        {AUDIO_WINDOW, true},          {rec(2) + WIN_VOLUME, true},
                 {rec(2) + WIN_AUDIO, true},   {rec(1) + WIN_VOLUME, false},  {rec(5) + WIN_ON, true},
                 {rec(5) + WIN_FLAGS + 1, true}, {rec(6) + WIN_FLAGS, false}, {BRIGHTNESS, false},
                 {DOT_BY_DOT, false}};
    for (auto c : cases) {
        RAM_PARA_BLOCK shadow = live;
        // Flipping bit 0x40 of a single byte makes that byte, and only it, differ between the two
        // blocks. For WIN_FLAGS + 1 it is the high byte of the flags word.
        shadow.bytes[c.offset] ^= 0x40;
        EXPECT_EQ(OtherSettings::differs(live, shadow), c.reload) << c.offset;
    }
    // The volume word compared is that of the window the stored index names,
    // whichever record that is; an index past the block names none, so no
    // record's volume or audio flag reloads the sub-page then.
    struct {
        // differs uses the stored index as it is, not through audioWindow. An index of 9 therefore
        // compares record 9, whereas audioWindow would have shown window 0, and 65535 names no
        // record at all.
        uint16_t audio;
        int changed;  // the record whose volume and audio flag change
        bool reload;
    } volumes[] = {{9, 9, true},  {9, 2, false},     {9, 0, false},     {15, 15, true},
                   {0, 0, true},  {0, 15, false},    {65535, 0, false}, {65535, 15, false}};
    for (auto v : volumes) {
        RAM_PARA_BLOCK now = zeroBlock();
        now.setU16(AUDIO_WINDOW, v.audio);
        RAM_PARA_BLOCK before = now;
        // The earlier block gets volume 255 and audio 0x80 on the chosen record, so exactly that
        // record's volume and audio bytes differ.
        before.setU8(rec(v.changed) + WIN_VOLUME, 255);
        before.setU8(rec(v.changed) + WIN_AUDIO, 0x80);
        EXPECT_EQ(OtherSettings::differs(now, before), v.reload) << v.audio << " " << v.changed;
    }
    // Past the block: every record's volume differs and still nothing reloads.
    RAM_PARA_BLOCK now = zeroBlock();
    // With the index at 65535 and every record's volume differing, nothing reloads. Naming window
    // 3 in both blocks brings record 3's changed volume into the comparison, and the result
    // becomes true.
    now.setU16(AUDIO_WINDOW, 65535);
    RAM_PARA_BLOCK before = now;
    for (int w = 0; w < 16; ++w)
        before.setU16(rec(w) + WIN_VOLUME, 0x80FF);
    EXPECT_FALSE(OtherSettings::differs(now, before));
    now.setU16(AUDIO_WINDOW, 3);
    before.setU16(AUDIO_WINDOW, 3);
    EXPECT_TRUE(OtherSettings::differs(now, before)) << "the same blocks with a window named";
}

// --- the page ---------------------------------------------------------------

class AdvancedSettingsTest : public AdvancedPageTest {
protected:
    // Each page test starts with a newly built ConfigEngine, an empty command journal, an empty
    // aging log and zeroed counters, so nothing carries over from an earlier test.
    void SetUp() override
    {
        AdvancedPageTest::SetUp();
        ConfigEngine::destroyInstance();
        ConfigEngine::pInstance();
        platform::CommandRunner::clearJournal();
        factoryage_log.clear();
        AgingSampler_clearCounters();
    }
    void TearDown() override
    {
        // The Wi-Fi manager and source-request pointers can name objects local to a test body.
        // They are cleared before teardown so that nothing later reaches those objects.
        K48_WIFI_CONFIG::p_wifi = nullptr;
        g_source_requests = nullptr;
        factoryage_log.clear();
        AdvancedPageTest::TearDown();
        // The engine is destroyed only after the base teardown has closed the page.
        ConfigEngine::destroyInstance();
    }
    static void AgingSampler_clearCounters()
    {
        // Zeroes all ten aging counters, five for each output.
        for (uint32_t *n : {&factoryage_log_diff3, &factoryage_log_diff5, &factoryage_log_diff10, &factoryage_log_diff20,
                            &factoryage_log_diffmore, &factoryage_log2_diff3, &factoryage_log2_diff5,
                            &factoryage_log2_diff10, &factoryage_log2_diff20, &factoryage_log2_diffmore})
            *n = 0;
    }
    // The argument holds six characters, '1' for on, one for each of windows 0 to 5. Records from
    // 6 on keep the values the defaults gave them.
    void windowsOn(const char *on)
    {
        for (int w = 0; w < 6; ++w)
            block().setU16(rec(w) + WIN_ON, on[w] == '1' ? 1 : 0);
    }
    QComboBox *volumes() { return page->findChild<QComboBox *>(QStringLiteral("ImageVolume")); }
    std::vector<std::string> journal() { return platform::CommandRunner::journal(); }
    QString setting(const char *key)
    {
        // Reads config/<key> from tcpip.ini under the test root, so the tests see what the engine
        // wrote to that file.
        QSettings ini(QString::fromStdString(root.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("config/%1").arg(QLatin1String(key))).toString();
    }
    void keys(const char *typed)
    {
        // Each character clicks the keyboard button named Button<char> through invokeMethod, and
        // Button_ok is pressed last. An empty string therefore presses only ok.
        for (const char *k = typed; *k; ++k)
            QMetaObject::invokeMethod(g_numberkeyboard->findChild<QObject *>(QStringLiteral("Button%1").arg(QLatin1Char(*k))),
                                      "click");
        QMetaObject::invokeMethod(g_numberkeyboard->findChild<QObject *>(QStringLiteral("Button_ok")), "click");
    }
};

// These are the image paths the page puts into a button's "png" property; png() in the fixture
// reads that property back.
const QString kOn = QStringLiteral(":/png/button_on.png");
const QString kOff = QStringLiteral(":/png/button_off.png");
const QString kChecked = QStringLiteral(":/png/checked.png");
const QString kUnchecked = QStringLiteral(":/png/unchecked.png");

// Choosing the other settings shows index 3 of the outer stack, where the defaults show seamless
// as checked. A click on fade writes the effect, the fade times of 60 and every fade flag, and
// raises exactly one change.
TEST_F(AdvancedSettingsTest, FadeAndSeamlessAreOneHandOffEachAndShowTheirChoice)
{
    open();
    button("Button_other")->click();
    EXPECT_EQ(outer(), 3);
    EXPECT_EQ(png(button("Button_seamless")), kChecked);
    EXPECT_EQ(button("Button_volume_state")->iconSize(), QSize(70, 32));

    button("Button_fade")->click();
    EXPECT_EQ(block().u16(SWITCH_EFFECT), 1);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    for (int w = 0; w < 16; ++w) {
        EXPECT_EQ(block().u8(FADE + 4 * w), 60) << w;
        EXPECT_EQ(block().u8(FADE + 4 * w + 2), 60) << w;
        EXPECT_TRUE(block().u8(rec(w) + WIN_FLAGS) & FLAG_FADE) << w;
    }
    EXPECT_EQ(png(button("Button_fade")), kChecked);
    EXPECT_EQ(png(button("Button_seamless")), kUnchecked);

    // Settling resets the change counter, so the next expected count of 1 comes from the seamless
    // click alone.
    settle();
    button("Button_seamless")->click();
    EXPECT_EQ(block().u16(SWITCH_EFFECT), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    for (int w = 0; w < 16; ++w) {
        EXPECT_EQ(block().u8(FADE + 4 * w), 60) << w;
        EXPECT_FALSE(block().u8(rec(w) + WIN_FLAGS) & FLAG_FADE) << w;
    }
    EXPECT_EQ(png(button("Button_seamless")), kChecked);
}

TEST_F(AdvancedSettingsTest, TheVolumeListNamesTheWindowsThatAreOnAndSwitchesTheChosenOnesAudio)
{
    // With windows 0 and 2 on, the list has two items named after the window numbers counted from
    // one, image1 and image3. The stored window 0, whose audio is 0x80, is shown as on.
    windowsOn("101000");
    block().setU16(AUDIO_WINDOW, 0);
    block().setU8(rec(0) + WIN_AUDIO, 0x80);
    block().setU8(rec(2) + WIN_AUDIO, 0);
    settle();
    open();
    ASSERT_EQ(volumes()->count(), 2);
    EXPECT_EQ(volumes()->itemText(0), QStringLiteral("image1"));
    EXPECT_EQ(volumes()->itemText(1), QStringLiteral("image3"));
    EXPECT_EQ(volumes()->currentIndex(), 0);
    EXPECT_EQ(png(button("Button_volume_state")), kOn);

    // Changing the selection only redraws the button for window 2, which is off. The audio window
    // is written only when the button is clicked.
    volumes()->setCurrentIndex(1);
    EXPECT_EQ(png(button("Button_volume_state")), kOff);
    // The click stores window 2 as the audio window and gives it volume 255 and audio 0x80. The
    // second click below sets both to 0, and window 0's audio is left as it was.
    button("Button_volume_state")->click();
    EXPECT_EQ(block().u16(AUDIO_WINDOW), 2);
    EXPECT_EQ(block().u8(rec(2) + WIN_VOLUME), 255);
    EXPECT_EQ(block().u8(rec(2) + WIN_AUDIO), 128);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(png(button("Button_volume_state")), kOn);

    settle();
    button("Button_volume_state")->click();
    EXPECT_EQ(block().u16(AUDIO_WINDOW), 2);
    EXPECT_EQ(block().u8(rec(2) + WIN_VOLUME), 0);
    EXPECT_EQ(block().u8(rec(2) + WIN_AUDIO), 0);
    EXPECT_EQ(png(button("Button_volume_state")), kOff);
    EXPECT_EQ(block().u8(rec(0) + WIN_AUDIO), 0x80) << "the other window keeps its audio";

    // The list follows the language.
    g_language = 2;
    // para_init rebuilds the list in language 2, so the second item shows window 3's name in that
    // language.
    page->para_init();
    EXPECT_EQ(volumes()->itemText(1), QStringLiteral("Канал3"));
}

// The refresh loads the sub-page again when the audio window's volume or
// audio flag changed, and not for another window's.
TEST_F(AdvancedSettingsTest, TheRefreshFollowsTheAudioWindowsVolumeOnly)
{
    windowsOn("101000");
    block().setU16(AUDIO_WINDOW, 2);
    settle();
    open();
    ASSERT_EQ(volumes()->currentIndex(), 1);
    EXPECT_EQ(png(button("Button_volume_state")), kOff);

    // The operator looks at window 0; a host changes window 0's volume: no
    // reload, the list stays where the operator put it.
    volumes()->setCurrentIndex(0);
    block().setU8(rec(0) + WIN_VOLUME, 200);
    // The stored audio window is 2, so window 0's volume is outside the compared fields. The page
    // does not reload, and the operator's choice of item 0 stays.
    page->syncUpdate(1);
    EXPECT_EQ(volumes()->currentIndex(), 0);
    // Settling first means the next refresh sees only the change to record 2.
    settle();

    // A host switches the audio window's audio on: reloaded, shown on.
    block().setU8(rec(2) + WIN_VOLUME, 255);
    block().setU8(rec(2) + WIN_AUDIO, 0x80);
    // Record 2 is the stored audio window, so its volume and audio now differ. The reload puts the
    // list back at item 1 and shows that window as on.
    page->syncUpdate(1);
    EXPECT_EQ(volumes()->currentIndex(), 1);
    EXPECT_EQ(png(button("Button_volume_state")), kOn);
}

TEST_F(AdvancedSettingsTest, WithNoCurrentItemTheVolumeButtonDoesNothingAndOpeningWritesNothing)
{
    // Windows 2 and 3 are on and window 0 is stored. Since window 0 is off, the list has no
    // current item and the button has nothing to act on.
    windowsOn("001100");
    block().setU16(AUDIO_WINDOW, 0);
    settle();
    open();
    EXPECT_EQ(volumes()->count(), 2);
    EXPECT_EQ(volumes()->currentIndex(), -1);
    button("Button_volume_state")->click();
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    // Opening the page and clicking the button leave the block equal to the shadow byte for byte,
    // and no GUI hand-off is pending.
    EXPECT_EQ(std::memcmp(block().bytes, model->ram_para_shadow.bytes, BLOCK_SIZE), 0);

    // A stale audio index is shown as the first window, not written.
    page->on_Button_back_clicked();
    flushDeletes();
    windowsOn("110000");
    // Index 9 lies beyond the six windows, so the list shows item 0 (window 0). The stored word
    // still reads 9, because opening the page writes nothing and raises no change.
    block().setU16(AUDIO_WINDOW, 9);
    settle();
    open();
    EXPECT_EQ(volumes()->currentIndex(), 0);
    EXPECT_EQ(block().u16(AUDIO_WINDOW), 9);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

TEST_F(AdvancedSettingsTest, TheWifiSwitchStopsTheDaemonsAndAsksTheAccessPointBack)
{
    // WIFI_SWITCH 1 means the switch is off. Turning it off checks for hostapd and udhcpd with
    // pidof and leaves the reset flag alone. Turning it on writes 0 and sets the reset flag to 1
    // without running any command.
    K48_WIFI_CONFIG wifi;  // no thread: only its entries
    K48_WIFI_CONFIG::p_wifi = &wifi;
    g_wifi_reset_flag = 0;
    open();
    EXPECT_EQ(png(button("Button_wifi_state")), kOn);

    button("Button_wifi_state")->click();
    EXPECT_EQ(block().u8(WIFI_SWITCH), 1);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(png(button("Button_wifi_state")), kOff);
    const auto j = journal();
    // The journal holds each command exactly as it was run, so the expected strings, including the
    // double space in the udhcpd line, must match character for character.
    EXPECT_NE(std::find(j.begin(), j.end(), "pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf"), j.end());
    EXPECT_NE(std::find(j.begin(), j.end(), "pidof /usr/sbin/udhcpd  /etc/udhcpd.conf"), j.end());
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);

    settle();
    platform::CommandRunner::clearJournal();
    button("Button_wifi_state")->click();
    EXPECT_EQ(block().u8(WIFI_SWITCH), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(g_wifi_reset_flag.load(), 1);
    EXPECT_EQ(png(button("Button_wifi_state")), kOn);
    EXPECT_TRUE(journal().empty()) << "the Wi-Fi thread restarts the daemons";
    K48_WIFI_CONFIG::p_wifi = nullptr;
    g_wifi_reset_flag = 0;

    // Without a manager the switch is still stored.
    settle();
    // With p_wifi null, the click still stores the switch, here turning it off again.
    button("Button_wifi_state")->click();
    EXPECT_EQ(block().u8(WIFI_SWITCH), 1);
}

TEST_F(AdvancedSettingsTest, AfterTheWifiSwitchWasTurnedOffAResetBringsTheAccessPointBack)
{
    K48_WIFI_CONFIG wifi;  // its steps run by hand here
    K48_WIFI_CONFIG::p_wifi = &wifi;
    // The access point is set to state 3 before the switch is turned off.
    wifi_ap_state = 3;
    g_wifi_reset_flag = 0;
    open();
    button("Button_wifi_state")->click();
    ASSERT_EQ(block().u8(WIFI_SWITCH), 1);
    // With the switch off, wifi_reset sets the reset flag to 2 and does not restart the daemons.
    wifi.wifi_reset();  // the switch is off: the daemons stay stopped
    EXPECT_EQ(g_wifi_reset_flag.load(), 2);

    // A level-one reset writes 0 into WIFI_SWITCH. The next wifi_reset then sets the start-up
    // state back to 0.
    button("Button_reset1")->click();
    EXPECT_EQ(block().u8(WIFI_SWITCH), 0);
    wifi.wifi_reset();
    EXPECT_EQ(wifi_ap_state.load(), 0) << "start-up from its first step";
    platform::CommandRunner::clearJournal();
    // Each wifi_ap_start_up call takes one step: three calls lead from state 0 to state 3, and
    // hostapd is started in the background with -B on the way.
    for (int step = 0; step < 3; ++step)
        wifi.wifi_ap_start_up();
    EXPECT_EQ(wifi_ap_state.load(), 3);
    const auto j = journal();
    EXPECT_NE(std::find(j.begin(), j.end(), "/usr/bin/hostapd /etc/rtl_hostapd_2G.conf -B"), j.end());
    K48_WIFI_CONFIG::p_wifi = nullptr;
    wifi_ap_state = 0;
    g_wifi_reset_flag = 0;
}

TEST_F(AdvancedSettingsTest, TheSdiButtonAsksTheSourceManagerForTheResetPulseOnly)
{
    SourceRequests requests;
    g_source_requests = &requests;
    open();
    // The click only raises sdi_restart_req. The block stays equal to the shadow and no change is
    // raised.
    button("modeButton")->click();
    EXPECT_EQ(requests.sdi_restart_req.load(), 1);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(std::memcmp(block().bytes, model->ram_para_shadow.bytes, BLOCK_SIZE), 0);
    g_source_requests = nullptr;
    // With g_source_requests null, the same click must simply do nothing.
    button("modeButton")->click();  // no source manager: nothing
}

TEST_F(AdvancedSettingsTest, DotByDotOnAndOffAndTheRefreshShowsAHostsChange)
{
    windowsOn("100000");
    settle();
    open();
    EXPECT_EQ(png(button("Button_DBD_close")), kChecked);
    // Dot-by-dot on writes 1 into the word and into the high flags byte of all 16 records. Off
    // writes 0, which is checked here on record 0.
    button("Button_DBD_open")->click();
    EXPECT_EQ(block().u16(DOT_BY_DOT), 1);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(block().u8(rec(w) + WIN_FLAGS + 1), 1) << w;
    EXPECT_EQ(png(button("Button_DBD_open")), kChecked);
    EXPECT_EQ(png(button("Button_DBD_close")), kUnchecked);
    button("Button_DBD_close")->click();
    EXPECT_EQ(block().u16(DOT_BY_DOT), 0);
    EXPECT_EQ(block().u8(rec(0) + WIN_FLAGS + 1), 0);

    // A host switches fade on: the refresh shows it.
    settle();
    block().setU16(SWITCH_EFFECT, 1);
    // SWITCH_EFFECT is one of the compared fields, so the refresh reloads the sub-page and shows
    // fade as checked.
    page->syncUpdate(1);
    EXPECT_EQ(png(button("Button_fade")), kChecked);
}

// --- factory resets ---------------------------------------------------------

TEST_F(AdvancedSettingsTest, LevelTwoKeepsTheEdidSettingsLevelOneDoesNot)
{
    struct {
        const char *button;
        uint16_t w, h, hz;
    } cases[] = {{"Button_reset2", 1280, 720, 60}, {"Button_reset1", 1920, 1080, 60}};
    open();
    button("Button_factory")->click();
    button("Button_reset")->click();
    for (auto c : cases) {
        // Before each press these fields are given values away from the defaults, so that every
        // reset can be seen to restore brightness 100, switch 0 and mode 0.
        block().setU16(edidRequest(0), 1280);
        block().setU16(edidRequest(0) + 2, 720);
        block().setU16(BRIGHTNESS, 20);
        block().setU8(WIFI_SWITCH, 1);
        block().setU16(CURRENT_MODE, 7);
        settle();
        button(c.button)->click();
        EXPECT_EQ(block().u16(edidRequest(0)), c.w) << c.button;
        EXPECT_EQ(block().u16(edidRequest(0) + 2), c.h) << c.button;
        EXPECT_EQ(block().u16(edidRequest(0) + 4), c.hz) << c.button;
        EXPECT_EQ(block().u16(BRIGHTNESS), 100) << c.button;
        EXPECT_EQ(block().u8(WIFI_SWITCH), 0) << c.button;
        EXPECT_EQ(block().u16(CURRENT_MODE), 0) << c.button;
        EXPECT_EQ(ParaHandoff::changed().load(), 1) << c.button;
    }
    // Neither level runs a command: the journal is still empty after both presses.
    EXPECT_TRUE(journal().empty()) << "levels 1 and 2 leave the network alone";
}

TEST_F(AdvancedSettingsTest, LevelThreeRestoresTheNetworkOnlyWhenTheAddressIsNotTheDefault)
{
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::GateWay, QStringLiteral("192.168.0.254"));
    open();
    // Only a gateway change is made here. Level three runs no command and leaves the gateway at
    // .254, yet it still resets the block.
    button("Button_reset3")->click();
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(setting("GateWay"), QStringLiteral("192.168.0.254"));
    EXPECT_EQ(ParaHandoff::changed().load(), 1) << "the block is reset all the same";

    // Once the address and mask are changed, level three writes the default address, mask and
    // gateway back to tcpip.ini and updates g_str_ip.
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::IPAddress, QStringLiteral("10.0.0.5"));
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::SubNetMask, QStringLiteral("255.255.0.0"));
    Utils::initIPAddress();
    platform::CommandRunner::clearJournal();
    button("Button_reset3")->click();
    EXPECT_EQ(setting("IPAddress"), QStringLiteral("192.168.0.199"));
    EXPECT_EQ(setting("SubNetMask"), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(setting("GateWay"), QStringLiteral("192.168.0.1"));
    // The journal begins with a single "sync", and the commands after it must be exactly
    // eth0AddressCommands().
    std::vector<std::string> j = journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.front(), "sync");
    j.erase(j.begin());
    EXPECT_EQ(j, eth0AddressCommands());
    EXPECT_EQ(g_str_ip.get(), QStringLiteral("192.168.0.199"));
}

// Level one always sets LED_WIDTH to 1920 and clears AUDIO_WINDOW to 0. The hand-shake is started
// only when register 80 reads 3 on both FPGAs and the width was not already 1920. The cases are
// 3/0 with 3840 (no), 3/3 with 3840 (yes) and 3/3 with 1920 (no).
TEST_F(AdvancedSettingsTest, AnLedChangeClearsTheAudioWindowAndStartsTheHandShakeOnlyWithBothFpgasRunning)
{
    struct {
        uint8_t state0, state1;
        uint16_t width;
        uint8_t handshake;
    } cases[] = {{3, 0, 3840, 0}, {3, 3, 3840, 1}, {3, 3, 1920, 0}};
    open();
    for (auto c : cases) {
        // A new engine each time (its register mirrors; no chip access), no
        // hand-shake yet.
        fpga_manage engine;
        engine.bus().mirrors().setReg(0, 80, c.state0);
        engine.bus().mirrors().setReg(1, 80, c.state1);
        windowsOn("111000");
        block().setU16(LED_WIDTH, c.width);
        block().setU16(AUDIO_WINDOW, 2);
        settle();
        button("Button_reset1")->click();
        EXPECT_EQ(block().u16(LED_WIDTH), 1920);
        EXPECT_EQ(block().u16(AUDIO_WINDOW), 0);
        EXPECT_EQ(engine.led().para(), c.handshake) << int(c.state1) << " " << c.width;
    }
}

// A button that has never been pressed keeps its plain style. The last button pressed is lit, and
// a button that was lit earlier drops to the dark style rather than back to plain.
TEST_F(AdvancedSettingsTest, OnlyTheLastResetButtonPressedIsHighlighted)
{
    const QString lit = QStringLiteral("background-color:#4777FF;color:#FFFFFF;border:1px solid rgb(255, 255, 255);");
    const QString off = QStringLiteral("background-color:#10101C;color:#FFFFFF;border:1px solid rgb(255, 255, 255);");
    const QString plain = QStringLiteral("color: rgb(255, 255, 255);\nborder:1px solid rgb(255, 255, 255);");
    open();
    EXPECT_EQ(button("Button_reset1")->styleSheet(), plain);
    button("Button_reset1")->click();
    EXPECT_EQ(button("Button_reset1")->styleSheet(), lit);
    button("Button_reset3")->click();
    EXPECT_EQ(button("Button_reset1")->styleSheet(), off);
    EXPECT_EQ(button("Button_reset2")->styleSheet(), plain);
    EXPECT_EQ(button("Button_reset3")->styleSheet(), lit);
}

// A reset picks the lowest bit set in g_lcd_lang_valid. For 0x1F that is bit 0, giving language 0;
// for 0x1E bit 0 is clear and bit 1 is set, giving language 1. The refresh then redraws the title
// in that language.
TEST_F(AdvancedSettingsTest, AResetReturnsTheScreenToTheFirstOfferedLanguage)
{
    struct {
        uint32_t offered;
        uint32_t language;
        const char *title;
    } cases[] = {{0x1F, 0, "高级设置"}, {0x1E, 1, "Advanced Settings"}};
    for (auto c : cases) {
        g_lcd_lang_valid = c.offered;
        g_language = 1;
        block().setU16(LANGUAGE, 1);
        settle();
        open();
        button("Button_reset1")->click();
        page->syncUpdate(1);
        EXPECT_EQ(g_language.load(), c.language) << c.offered;
        EXPECT_EQ(label("label_title")->text(), QString::fromUtf8(c.title)) << c.offered;
        // The page is closed and pending deletions are run before the next case opens it again.
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

// --- aging log --------------------------------------------------------------

TEST(AgingViewRows, StatusBitsGreenOrRedAndTheFieldsPadded)
{
    const QString g = QStringLiteral("<font color = #00FF00 >%1</font>");
    const QString r = QStringLiteral("<font color = #FF0000 >%1</font>");
    // Builds the five names DDR0, DDR1, DE, HS and VS, green for 'g' and red for 'r'. A space
    // follows each name except a red last one.
    auto words = [&](const char *bits) {  // "gggrr" for DDR0 ... VS
        const char *names[5] = {"DDR0", "DDR1", "DE", "HS", "VS"};
        QString s;
        for (int i = 0; i < 5; ++i) {
            s += (bits[i] == 'g' ? g : r).arg(QLatin1String(names[i]));
            if (bits[i] == 'g' || i < 4)
                s += QLatin1Char(' ');
        }
        return s;
    };
    // Field three is padded to three digits (7 gives 007). Status 31 (binary 11111) turns all five
    // names green. 120 is padded, then followed by four spaces and a comma; 255 follows it. Status
    // 0 makes all five names red, and 9 gives 009.
    EXPECT_EQ(AgingView::row(QStringLiteral("12-13 04:05 7 31 120 255 0 9")),
              QStringLiteral("12-13 04:05 007 ") + words("ggggg") + QStringLiteral("120    ,255 ") + words("rrrrr") +
                  QStringLiteral("009"));
    // The bits are read from the lowest up, one per name. 5 is binary 00101, so DDR0 and DE are
    // green ("grgrr"). 26 is binary 11010, so DDR1, HS and VS are green ("rgrgg").
    EXPECT_EQ(AgingView::row(QStringLiteral("01-02 23:59 42 5 0 1 26 0")),
              QStringLiteral("01-02 23:59 042 ") + words("grgrr") + QStringLiteral("000    ,001 ") + words("rgrgg") +
                  QStringLiteral("000"));
    // The red VS is followed by nothing: "...VS</font>120".
    EXPECT_TRUE(AgingView::row(QStringLiteral("12-13 04:05 7 15 120 255 31 9")).contains(r.arg(QStringLiteral("VS")) + "120"));
    // The date and time fields are shown as text, never as markup.
    EXPECT_TRUE(AgingView::row(QStringLiteral("<b>12-13 04:05 7 31 120 255 0 9")).startsWith(QStringLiteral("&lt;b&gt;12-13 04:05 ")));
    // A line with seven fields, or with nine, gives an empty string.
    EXPECT_EQ(AgingView::row(QStringLiteral("12-13 04:05 7 31 120 255 0")), QString());
    EXPECT_EQ(AgingView::row(QStringLiteral("12-13 04:05 7 31 120 255 0 9 1")), QString());
}

TEST(AgingViewRows, CountersLineWithAndWithoutSamples)
{
    factoryage_log_diff3 = 1;
    factoryage_log_diff5 = 2;
    factoryage_log_diff10 = 3;
    factoryage_log_diff20 = 4;
    factoryage_log_diffmore = 5;
    factoryage_log2_diff3 = 60;
    factoryage_log2_diff5 = 70;
    factoryage_log2_diff10 = 80;
    factoryage_log2_diff20 = 90;
    factoryage_log2_diffmore = 100;
    // The counters are joined by two spaces, OUT2 is preceded by five spaces, and the line ends
    // with a space. The empty form uses single spaces, four before OUT2, and has no trailing
    // space.
    EXPECT_EQ(AgingView::counters(),
              QStringLiteral("OUT1:1<3  2<5  3<10  4<20  5>20     OUT2:60<3  70<5  80<10  90<20  100>20 "));
    EXPECT_EQ(AgingView::emptyCounters(), QStringLiteral("OUT1:0<3 0<5 0<10 0<20 0>20    OUT2:0<3 0<5 0<10 0<20 0>20"));
    // These counters are globals, and this plain TEST has no SetUp to clear them, so they are
    // zeroed here by hand.
    for (uint32_t *n : {&factoryage_log_diff3, &factoryage_log_diff5, &factoryage_log_diff10, &factoryage_log_diff20,
                        &factoryage_log_diffmore, &factoryage_log2_diff3, &factoryage_log2_diff5, &factoryage_log2_diff10,
                        &factoryage_log2_diff20, &factoryage_log2_diffmore})
        *n = 0;
    // Each page holds sixteen samples, rounded up: 0 samples give 0 pages, 16 give 1 and 17 give
    // 2.
    EXPECT_EQ(AgingView::pages(0), 0);
    EXPECT_EQ(AgingView::pages(16), 1);
    EXPECT_EQ(AgingView::pages(17), 2);
}

TEST_F(AdvancedSettingsTest, TheAgingLogOpensOnlyForItsCodeTypedMasked)
{
    open();
    button("Button_other")->click();
    // Not while the ring of a card operation is up.
    QRoundProgressBar::create_qround_bar(page);
    button("Button_factory_age")->click();
    EXPECT_FALSE(g_numberkeyboard->isVisible());
    delete g_qround_bar;
    struct {
        const char *typed;
        bool opens;
    } cases[] = {{"", false}, {"1234", false}, {"60930", false}, {"417", false}, {"6093", true}};
    for (auto c : cases) {
        button("Button_factory_age")->click();
        ASSERT_TRUE(g_numberkeyboard->isVisible()) << c.typed;
        EXPECT_EQ(g_numberkeyboard->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("key"));
        EXPECT_TRUE(g_numberkeyboard->masked());
        keys(c.typed);
        // A wrong code leaves whichever sub-page was showing. Here that is index 3, chosen through
        // Button_other; later it is 0, after Button_LCDshow.
        EXPECT_EQ(outer(), c.opens ? 5 : 3) << c.typed;
        EXPECT_EQ(button("Button_factory_age")->styleSheet() == QStringLiteral("background-color:#4777FF;color:#FFFFFF"),
                  c.opens)
            << c.typed;
    }
    // Open: the button asks nothing more until another sub-page is chosen.
    g_numberkeyboard->hide();
    // Once the log is open, the button asks for no code. Choosing another sub-page makes it ask
    // again, with the prompt in the current language.
    button("Button_factory_age")->click();
    EXPECT_FALSE(g_numberkeyboard->isVisible());
    button("Button_LCDshow")->click();
    g_language = 2;
    button("Button_factory_age")->click();
    EXPECT_TRUE(g_numberkeyboard->isVisible());
    EXPECT_EQ(g_numberkeyboard->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Пароль"));
    g_numberkeyboard->hide();

    // A changed code replaces the default.
    ASSERT_TRUE(AccessCode(ConfigItem::AgingCode).set({QStringLiteral("1357")}));
    g_language = 1;
    button("Button_factory_age")->click();
    keys("6093");
    EXPECT_EQ(outer(), 0);
    button("Button_factory_age")->click();
    keys("1357");
    EXPECT_EQ(outer(), 5);
}

TEST_F(AdvancedSettingsTest, TheAgingLogPagesSixteenSamplesAndCountsEveryLine)
{
    open();
    // Empty: the date header and the counters all 0.
    page->confirmString(QStringLiteral("6093"));
    ASSERT_EQ(outer(), 5);
    // With an empty log the header text ends with the running notice, every counter is 0, and the
    // pager reads 0/0. The next and pre buttons do not move it.
    EXPECT_TRUE(label("label_log1")->text().endsWith(QStringLiteral("  正在老化中..."))) << label("label_log1")->text().toStdString();
    EXPECT_EQ(label("label_3")->text(), AgingView::emptyCounters());
    EXPECT_EQ(label("page_info")->text(), QStringLiteral("0"));
    EXPECT_EQ(label("label_page")->text(), QStringLiteral("0/0"));
    button("next")->click();
    button("pre")->click();
    EXPECT_EQ(label("label_page")->text(), QStringLiteral("0/0"));

    for (int i = 0; i < 17; ++i)
        factoryage_log << QStringLiteral("12-13 10:%1 %2 31 0 %2 31 0").arg(i, 2, 10, QLatin1Char('0')).arg(i);
    // A line with seven fields is inserted at index 3. It is counted in the total of 18 but never
    // drawn.
    factoryage_log.insert(3, QStringLiteral("12-13 10:99 1 31 0 1 31"));  // 7 fields
    factoryage_log_diff5 = 4;
    page->update_agelog();
    EXPECT_EQ(label("page_info")->text(), QStringLiteral("18"));
    EXPECT_EQ(label("label_page")->text(), QStringLiteral("1/2"));
    // The value 4 given to factoryage_log_diff5 appears as "4<5" in the OUT1 part of the counters
    // line.
    EXPECT_EQ(label("label_3")->text(), QStringLiteral("OUT1:0<3  4<5  0<10  0<20  0>20     OUT2:0<3  0<5  0<10  0<20  0>20 "));
    QString text = label("label_log1")->text();
    EXPECT_EQ(text.count(QStringLiteral("<br>")), 14) << "15 good lines of the first 16";
    EXPECT_FALSE(text.contains(QStringLiteral("10:99")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("12-13 10:00 000 ")));

    button("next")->click();
    EXPECT_EQ(label("label_page")->text(), QStringLiteral("2/2"));
    text = label("label_log1")->text();
    EXPECT_EQ(text.count(QStringLiteral("<br>")), 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("12-13 10:15 015 ")));
    // next on the last page wraps round to page 1, and pre on page 1 wraps round to the last page.
    button("next")->click();
    EXPECT_EQ(label("label_page")->text(), QStringLiteral("1/2"));
    button("pre")->click();
    EXPECT_EQ(label("label_page")->text(), QStringLiteral("2/2"));
}

} // namespace
