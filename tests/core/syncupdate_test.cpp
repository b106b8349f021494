// Refresh dispatcher: page refresh and notices, saving the parameter file,
// user-mode requests, slot changes, the network defaults, the signal path
// from the model and the retry while para_mutex is busy.
#include "core/config_engine.h"
#include "core/para_handoff.h"
#include "core/syncupdate.h"
#include "eth0_commands.h"
#include "file_rewrites.h"
#include "platform/command_runner.h"
#include "zuvrampara_fixture.h"

#include <QSettings>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

using namespace RamPara;

namespace {

// What reached the pages through the dispatcher's hooks.
struct Recorder {
    std::vector<std::pair<int, int>> refreshes;  // (page, code)
    std::vector<int> notices;
    bool pending = false;
    std::set<int> closed;  // pages that are not open: their refresh does nothing
    // What a page's refresh does besides (after it was recorded).
    std::function<void(int page, int code)> alsoOnRefresh;
};

// The running test's recorder.
Recorder *g_rec = nullptr;

void refreshPage(int page, int code)
{
    if (g_rec->closed.count(page))
        return;
    g_rec->refreshes.push_back({page, code});
    if (g_rec->alsoOnRefresh)
        g_rec->alsoOnRefresh(page, code);
}

void showNotice(int kind) { g_rec->notices.push_back(kind); }

bool takePending()
{
    const bool was = g_rec->pending;
    g_rec->pending = false;
    return was;
}

} // namespace

class SyncUpdateTest : public ParaModelTest {
protected:
    void SetUp() override
    {
        ParaModelTest::SetUp();
        load();
        g_rec = &rec;
        SyncUpdate::page_refresh = &refreshPage;
        SyncUpdate::page_notice = &showNotice;
        SyncUpdate::take_pending_notice = &takePending;
    }
    void TearDown() override
    {
        ParaModelTest::TearDown();
        g_rec = nullptr;
    }

    // Replaces the parameter file with a marker text, so a rewrite shows.
    void markFile() { writeText(kRamParaFile, "untouched"); }
    bool fileUntouched() const
    {
        const std::vector<uint8_t> f = readFile(kRamParaFile);
        return std::string(f.begin(), f.end()) == "untouched";
    }

    Recorder rec;
    SyncUpdate sync;
};

TEST_F(SyncUpdateTest, AChangeBelow768RefreshesButWritesNothing)
{
    g_page_focus = 11;
    markFile();
    model->ram_para.bytes[100] = 0x42;               // scratch
    model->ram_para.setU16(inputSummary(2), 1280);   // input summary
    sync.para_sync(12);
    EXPECT_EQ(rec.refreshes, (std::vector<std::pair<int, int>>{{11, 12}}));
    EXPECT_TRUE(fileUntouched());
    EXPECT_EQ(model->ram_para_shadow.bytes[100], 0);  // shadow not touched
    EXPECT_EQ(model->ram_para_shadow.u16(inputSummary(2)), 0);
}

TEST_F(SyncUpdateTest, AChangeFrom768OnRewritesTheFileOnceAndUpdatesTheShadow)
{
    model->ram_para.setU16(BRIGHTNESS, 33);
    model->ram_para.bytes[4095] = 0x77;
    model->ram_para.bytes[50] = 9;  // travels into the shadow with the rest
    sync.para_sync(1);
    const std::vector<uint8_t> f = readFile(kRamParaFile);
    ASSERT_EQ(f.size(), 4096u);
    EXPECT_EQ(f[0], 0xAA);
    EXPECT_EQ(f[1], 0xAA);
    EXPECT_EQ(0, std::memcmp(f.data() + 2, model->ram_para.bytes + 768, 3328));
    for (size_t i = 3330; i < 4096; ++i)
        ASSERT_EQ(f[i], 0) << i;
    EXPECT_EQ(0, std::memcmp(model->ram_para.bytes, model->ram_para_shadow.bytes, 4096));

    markFile();
    sync.para_sync(1);
    EXPECT_TRUE(fileUntouched());

    // What was saved is what the next start loads.
    model->ram_para.setU16(BRIGHTNESS, 34);
    sync.para_sync(1);
    ZuvRamPara &again = load();
    EXPECT_EQ(again.ram_para.u16(BRIGHTNESS), 34);
    EXPECT_EQ(again.ram_para.bytes[4095], 0x77);
}

// The scaler finds what to apply by comparing the block with the shadow. A
// host's write waits for its apply, and the apply for the scaler; an event
// that comes between (an input coming up, a save elsewhere) saves the file
// but leaves the shadow, or the apply would find nothing to do.
TEST_F(SyncUpdateTest, TheShadowWaitsUntilTheScalerHasAppliedTheChange)
{
    model->ram_para.setU16(BRIGHTNESS, 33);  // written, not yet applied
    sync.para_sync(12);
    EXPECT_EQ(model->ram_para_shadow.u16(BRIGHTNESS), 100);
    const std::vector<uint8_t> f = readFile(kRamParaFile);
    ASSERT_EQ(f.size(), 4096u);
    EXPECT_EQ(f[2 + BRIGHTNESS - 768], 33);

    ParaHandoff::changed() = 2;  // applied by the host, not yet by the scaler
    sync.para_sync(1);
    EXPECT_EQ(model->ram_para_shadow.u16(BRIGHTNESS), 100);

    ParaHandoff::changed() = 0;  // the scaler's event after its apply
    sync.para_sync(2);
    EXPECT_EQ(model->ram_para_shadow.u16(BRIGHTNESS), 33);
}

TEST_F(SyncUpdateTest, AMissingParameterFileIsWrittenAgain)
{
    QFile::remove(QString::fromStdString(root.file(kRamParaFile)));
    model->ram_para.setU16(CONTRAST, 60);
    sync.para_sync(1);
    const std::vector<uint8_t> f = readFile(kRamParaFile);
    ASSERT_EQ(f.size(), 4096u);
    EXPECT_EQ(le16(f, CONTRAST - 766), 60);
    EXPECT_EQ(model->ram_para_shadow.u16(CONTRAST), 60);
}

TEST_F(SyncUpdateTest, ASaveRequestStoresTheModeOnce)
{
    const struct {
        uint16_t mode;
        const char *file;
    } cases[] = {{5, "/data/modes/custom_mode5"}, {16, "/data/modes/custom_mode16"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        for (size_t i = 896; i < 4096; ++i)
            model->ram_para.bytes[i] = uint8_t(i + c.mode);
        model->ram_para.setU16(SAVE_REQUEST, c.mode);
        sync.para_sync(1);

        const std::vector<uint8_t> modeFile = readFile(c.file);
        ASSERT_EQ(modeFile.size(), 4096u);
        EXPECT_EQ(modeFile[0], 0xAA);
        EXPECT_EQ(modeFile[1], 0xAA);
        EXPECT_EQ(0, std::memcmp(modeFile.data() + 2, model->ram_para.bytes + 896, 3200));
        EXPECT_EQ(model->ZuvUserModeSaved(c.mode - 1), 1);
        EXPECT_EQ(model->ram_para.u16(CURRENT_MODE), c.mode);
        EXPECT_EQ(model->ram_para.u16(SAVE_REQUEST), 0);
        const std::vector<uint8_t> para = readFile(kRamParaFile);
        EXPECT_EQ(le16(para, CURRENT_MODE - 766), c.mode);
        EXPECT_EQ(le16(para, SAVE_REQUEST - 766), 0);

        // Replaying the event stores nothing more.
        QFile::remove(QString::fromStdString(root.file(c.file)));
        sync.para_sync(1);
        EXPECT_FALSE(exists(c.file));
    }
}

TEST_F(SyncUpdateTest, ASaveRequestForNoSuchModeIsDropped)
{
    model->ram_para.setU16(SAVE_REQUEST, 17);
    sync.para_sync(1);
    EXPECT_EQ(model->ram_para.u16(SAVE_REQUEST), 0);
    EXPECT_EQ(model->ram_para.u16(CURRENT_MODE), 0);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(model->ZuvUserModeSaved(s), 0);
    model->ram_para.setU16(SAVE_REQUEST, 0xFFFF);
    sync.para_sync(1);
    EXPECT_EQ(model->ram_para.u16(SAVE_REQUEST), 0);
}

TEST_F(SyncUpdateTest, SlotChangesRewriteStoredSlotsAndDeleteEmptyOnes)
{
    // Files for every slot first, so deletions show.
    for (int s = 0; s < 6; ++s) {
        std::vector<uint8_t> f(4096, 0);
        f[0] = f[1] = 0xAA;
        writeFile(ZuvRamPara::modeFilePath(s), f);
    }
    ZuvRamPara &m = load();
    enum { Rewrite, Delete, Keep };
    const struct {
        uint8_t m0, m1;
        int action;
    } cases[] = {{0xAA, 0xAA, Rewrite}, {0xFF, 0xFF, Delete}, {0xAA, 0xFF, Delete},
                 {0x12, 0x34, Keep},    {0xFF, 0xAA, Delete}, {0x55, 0xAA, Rewrite}};
    for (int s = 0; s < 6; ++s) {
        m.user_mode[s].bytes[0] = cases[s].m0;
        m.user_mode[s].bytes[1] = cases[s].m1;
        m.user_mode[s].bytes[500] = uint8_t(0x30 + s);
    }
    m.ram_para.setU16(SAVE_REQUEST, 0);
    sync.para_sync(2);
    for (int s = 0; s < 6; ++s) {
        const std::vector<uint8_t> f = readFile(ZuvRamPara::modeFilePath(s));
        switch (cases[s].action) {
        case Rewrite:
            ASSERT_EQ(f.size(), 4096u) << s;
            EXPECT_EQ(f[0], 0xAA) << s;
            EXPECT_EQ(f[1], 0xAA) << s;
            EXPECT_EQ(f[500], 0x30 + s) << s;
            break;
        case Delete:
            EXPECT_FALSE(exists(ZuvRamPara::modeFilePath(s))) << s;
            EXPECT_EQ(m.user_mode[s].bytes[0], 0xFF) << s;
            break;
        case Keep:
            EXPECT_EQ(f[500], 0) << s;  // the old file
            break;
        }
    }
    // Other codes leave the slots alone.
    m.user_mode[0].bytes[500] = 0x66;
    sync.para_sync(1);
    EXPECT_EQ(readFile(ZuvRamPara::modeFilePath(0))[500], 0x30);
}

struct NoticeCase {
    int page;
    int code;
    bool pending;
    std::vector<int> notices;
};

class SyncNoticeTest : public SyncUpdateTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(SyncNoticeTest, RefreshesThePageInFrontAndShowsItsNotice)
{
    const NoticeCase c = GetParam();
    g_page_focus = uint8_t(c.page);
    rec.pending = c.pending;
    sync.para_sync(c.code);
    EXPECT_EQ(rec.refreshes, (std::vector<std::pair<int, int>>{{c.page, c.code}}));
    EXPECT_EQ(rec.notices, c.notices);
    EXPECT_EQ(rec.pending, c.pending && c.page != 1);  // only the main window's flag is read
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SyncNoticeTest,
    ::testing::Values(NoticeCase{10, 104, false, {}}, NoticeCase{10, 1, false, {1}}, NoticeCase{10, 100, false, {3}},
                      NoticeCase{10, 101, false, {4}}, NoticeCase{10, 102, false, {5}}, NoticeCase{24, 1, false, {}},
                      NoticeCase{24, 100, false, {3}}, NoticeCase{24, 102, false, {5}}, NoticeCase{1, 1, true, {1}},
                      NoticeCase{1, 1, false, {}}, NoticeCase{4, 12, false, {1}}, NoticeCase{6, 1, false, {1}},
                      NoticeCase{9, 99, false, {1}}, NoticeCase{12, 1, false, {1}}, NoticeCase{0, 1, true, {}},
                      NoticeCase{16, 11, false, {}}, NoticeCase{3, 103, false, {}}));

TEST_F(SyncUpdateTest, AnUnknownPageChecksTheLanguageInstead)
{
    g_page_focus = 13;
    g_lcd_lang_valid = 0x3;
    model->ram_para.setU16(LANGUAGE, 4);  // disabled: repaired to 0
    sync.para_sync(1);
    EXPECT_TRUE(rec.refreshes.empty());
    EXPECT_EQ(model->ram_para.u16(LANGUAGE), 0);
    EXPECT_EQ(g_language.load(), 0);
}

TEST_F(SyncUpdateTest, APageThatIsNotThereIsSkipped)
{
    rec.closed.insert(7);
    g_page_focus = 7;
    model->ram_para.setU16(BRIGHTNESS, 20);
    sync.para_sync(1);
    EXPECT_TRUE(rec.refreshes.empty());
    EXPECT_EQ(le16(readFile(kRamParaFile), BRIGHTNESS - 766), 20);
}

TEST_F(SyncUpdateTest, SavingWaitsForParaMutexWithoutBlocking)
{
    model->ram_para.setU16(BRIGHTNESS, 55);
    auto scalerPass = std::make_unique<ParaHandoff>();  // the scaler thread's pass
    sync.para_sync(1);                                   // returns at once
    EXPECT_TRUE(sync.persistPending());
    EXPECT_EQ(le16(readFile(kRamParaFile), BRIGHTNESS - 766), 100);
    EXPECT_EQ(model->ram_para_shadow.u16(BRIGHTNESS), 100);
    spinUntil([] { return false; }, testtime::window(30));  // retries while the mutex is held
    EXPECT_TRUE(sync.persistPending());
    scalerPass.reset();
    ASSERT_TRUE(spinUntil([this] { return !sync.persistPending(); }));
    EXPECT_EQ(le16(readFile(kRamParaFile), BRIGHTNESS - 766), 55);
    EXPECT_EQ(model->ram_para_shadow.u16(BRIGHTNESS), 55);
}

TEST_F(SyncUpdateTest, ADeferredSlotChangeIsNotLost)
{
    model->user_mode[3].setMarker(0xAA);
    {
        ParaHandoff scalerPass;
        sync.para_sync(2);
        sync.para_sync(1);  // a later event must not drop the slot rewrite
    }
    ASSERT_TRUE(spinUntil([this] { return !sync.persistPending(); }));
    EXPECT_TRUE(exists("/data/modes/custom_mode4"));
}

TEST_F(SyncUpdateTest, EventsFromTheModelOnThisThreadAndFromAWorker)
{
    QObject::connect(model.get(), &ZuvRamPara::sig_update_para, &sync, &SyncUpdate::para_sync);
    g_page_focus = 3;
    // A page that asks for a save from inside its own refresh (same thread:
    // handled at once, so this must not deadlock on the signal mutex).
    int nested = 0;
    rec.alsoOnRefresh = [this, &nested](int, int) {
        if (nested++ == 0)
            model->ram_para_save();
    };
    model->ram_para.setU16(SHARPNESS, 3);
    EXPECT_EQ(model->test_signal(12), 1);
    EXPECT_EQ(rec.refreshes, (std::vector<std::pair<int, int>>{{3, 12}, {3, 1}}));
    EXPECT_EQ(le16(readFile(kRamParaFile), SHARPNESS - 766), 3);

    // From a worker thread the event is queued to this thread.
    rec.refreshes.clear();
    std::thread::id refreshedOn;
    rec.alsoOnRefresh = [&refreshedOn](int, int) { refreshedOn = std::this_thread::get_id(); };
    std::thread worker([this] { model->test_signal(99); });
    worker.join();
    EXPECT_TRUE(rec.refreshes.empty());
    ASSERT_TRUE(spinUntil([this] { return !rec.refreshes.empty(); }));
    EXPECT_EQ(rec.refreshes.front(), std::make_pair(3, 99));
    EXPECT_EQ(refreshedOn, std::this_thread::get_id());
}

class SyncNetworkTest : public SyncUpdateTest {
protected:
    void SetUp() override
    {
        ConfigEngine::destroyInstance();
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::clearJournal();
        SyncUpdateTest::SetUp();
        g_app_reset_flag = 0;
        g_port = 5005;
    }
    void TearDown() override
    {
        ConfigEngine::destroyInstance();
        platform::CommandRunner::clearJournal();
        g_app_reset_flag = 0;
        g_port = 5005;
        SyncUpdateTest::TearDown();
    }
    QString setting(const char *key) const
    {
        QSettings s(QString::fromStdString(root.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return s.value(QString("config/") + key).toString();
    }
};

TEST_F(SyncNetworkTest, Event3RestoresTheAddressesAndAppliesThem)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    config->write_config_variant(ConfigItem::IPAddress, QStringLiteral("10.1.2.3"));
    config->write_config_variant(ConfigItem::GateWay, QStringLiteral("10.1.2.1"));
    config->write_config_variant(ConfigItem::SubNetMask, QStringLiteral("255.0.0.0"));
    platform::CommandRunner::clearJournal();

    // The defaults are one record: one rewrite of the settings file.
    FileRewrites rewrites(root.file("/data/configs/tcpip.ini"));
    ASSERT_TRUE(rewrites.ok());
    sync.para_sync(3);
    EXPECT_EQ(rewrites.count(), 1);
    EXPECT_EQ(setting("IPAddress"), "192.168.0.199");
    EXPECT_EQ(setting("GateWay"), "192.168.0.1");
    EXPECT_EQ(setting("SubNetMask"), "255.255.255.0");
    const std::vector<std::string> expected = eth0AddressCommands();
    EXPECT_EQ(platform::CommandRunner::journal(), expected);
    EXPECT_EQ(g_app_reset_flag.load(), 0);  // the port was 5005 already
    EXPECT_EQ(g_port.load(), 5005u);
}

TEST_F(SyncNetworkTest, Event3WithAnotherPortRestoresItAndAsksForAReboot)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    config->write_config_variant(ConfigItem::IPAddress, QStringLiteral("10.1.2.3"));
    config->write_config_variant(ConfigItem::TcpPort, 6000);
    g_port = 6000;
    platform::CommandRunner::clearJournal();
    // The port goes back with the addresses, in the same rewrite.
    FileRewrites rewrites(root.file("/data/configs/tcpip.ini"));
    ASSERT_TRUE(rewrites.ok());
    sync.para_sync(3);
    EXPECT_EQ(rewrites.count(), 1);
    EXPECT_EQ(setting("IPAddress"), "192.168.0.199");
    EXPECT_EQ(setting("TcpPort"), "5005");
    EXPECT_EQ(g_port.load(), 5005u);
    EXPECT_EQ(g_app_reset_flag.load(), 1);
    // No command other than the address application is run (no "reboot",
    // no global "sync").
    EXPECT_EQ(platform::CommandRunner::journal(), eth0AddressCommands());
}

TEST_F(SyncNetworkTest, OtherEventsLeaveTheNetworkAlone)
{
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::IPAddress, QStringLiteral("10.1.2.3"));
    platform::CommandRunner::clearJournal();
    for (int code : {1, 2, 11, 12, 99, 100, 101, 102, 103, 104})
        sync.para_sync(code);
    EXPECT_EQ(setting("IPAddress"), "10.1.2.3");
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}
