// Captions, dumps and test sequences through the scaler manager: the caption
// switch of the block and the menu file drawn onto the output channels, the
// debug request bytes, the register dump and its register list, and the
// flash-sequence lock between the scaler thread and a link thread.
#include "caption_fixture.h"
#include "scaler_fixture.h"
#include "spin_until.h"

#include "scaler/c331_osd_menu.h"
#include "scaler/c331_reglist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace caption_test;

namespace {

const char *kCaption =
    "{\"name\": \"t\", \"osdcount\": 1, \"oactcount\": 1, \"menu\": [{\"type\": 0, \"status\": \"on\", "
    "\"pos\": {\"x\": 1800, \"y\": 100, \"w\": 400, \"h\": 200}, \"act\": {\"effect\": 1, \"speed\": 2, "
    "\"staytime\": 0, \"h_align\": \"center\"}, \"backpara\": {\"enable\": \"on\", \"color\": \"FF0000\"}, "
    "\"fontpara\": {\"startx\": 0, \"starty\": 0, \"fontw\": 32, \"fonth\": 32, \"wordspace\": 0, "
    "\"verticalspace\": 0, \"color\": \"FFFF00\"}, \"texts\": [\"AB\"]}]}";

class CaptionManagerTest : public ScalerFixture {
protected:
    void SetUp() override
    {
        ScalerFixture::SetUp();
        flash = std::make_shared<sim::NorFlash>(root.file("/sim-flash.bin"), c331_sflash::kFlashSize);
        chip->setFlash(flash);
        // A 32-dot half-width font.
        const std::vector<uint8_t> h = fontHeader(true, 32);
        flash->program(0, h.data(), h.size());
        for (uint32_t g = 0; g < 96; ++g) {
            const std::vector<uint8_t> b = glyphBytes(g, 32);
            flash->program(c331_sflash::PS_CHAR_ADDR[0] + g * 128, b.data(), b.size());
        }
    }
    void writeMenu(const std::string &content) { ASSERT_TRUE(writeRootFile(root, c331_osd_menu::kMenuFile, content)); }
    void captionSwitch(uint16_t on)
    {
        apply([on](RAM_PARA_BLOCK &b, RAM_PARA_BLOCK &) { b.setU16(RamPara::OSD_ENABLE, on); });
        settle();
    }
    // The displayed plane's byte at (x, y).
    uint8_t shown(int x, int y) const
    {
        const c331_osd::Params &p = mgr->osd().params();
        const uint32_t pitch = static_cast<uint32_t>(p.g_osd_mwi) * (p.g_osd_mwi_shift ? 512u : 128u);
        return chip->osdMemory(kMemOsd1 + static_cast<uint32_t>(y) * pitch + static_cast<uint32_t>(x), 1)[0];
    }
    std::shared_ptr<sim::NorFlash> flash;
};

TEST_F(CaptionManagerTest, CaptionSwitchDrawsTheMenuFileOntoTheChannels)
{
    bringUp();
    // The fonts were checked and placed at set-up.
    EXPECT_EQ(model->ram_reg[43], 0x01);
    writeMenu(kCaption);
    captionSwitch(1);
    const c331_osd::Panel &pn = mgr->osd().panel();
    ASSERT_GE(pn.hshape, 1);
    const c331_osd::Params &p = mgr->osd().params();
    EXPECT_EQ(p.PM_OSD_EN, 1);
    EXPECT_EQ(p.g_unicode_line, 1);
    // Palette: the file's background red and character yellow.
    EXPECT_EQ(chip->paletteColour(1), 0xFF0000u);
    EXPECT_EQ(chip->paletteColour(2), 0xFFFF00u);
    // Every channel of the panel shows the characters (0x4003 or 0x6003).
    for (int n = 0; n < pn.hshape * pn.vshape && n < 8; ++n)
        EXPECT_EQ(chip->value(0x09 + 0x10 * n, 0x08, 2) & 0x9FFF, 0x0003u) << n;
    EXPECT_EQ(chip->reg(0x09, 0x3C), 0xA1); // effect 1: scroll mode 3
    EXPECT_EQ(chip->reg(0x09, 0x3D), 20);   // speed 2 x 10
    // The displayed plane: centred "AB" on red. Window 400 wide, line 32
    // wide: starts at (400 - 32) / 2 = 184; 'A' is glyph 33, its bar at
    // column 2 + 33 % 8 = 3.
    EXPECT_EQ(shown(0, 0), 1);
    EXPECT_EQ(shown(184, 0), 2);       // top frame of 'A'
    EXPECT_EQ(shown(184 + 3, 10), 2);  // 'A's bar
    EXPECT_EQ(shown(184 + 5, 10), 1);  // inside 'A'
    EXPECT_EQ(shown(184 + 16 + 4, 10), 2); // 'B's bar (2 + 34 % 8)
    EXPECT_EQ(shown(184 + 40, 10), 1);

    captionSwitch(0);
    for (int n = 0; n < pn.hshape * pn.vshape && n < 8; ++n)
        EXPECT_EQ(chip->value(0x09 + 0x10 * n, 0x08, 2) & 3, 0u) << n;
}

TEST_F(CaptionManagerTest, AReloadAskedForBeforeTheHostSwitchedTheCaptionOffLeavesItOff)
{
    bringUp();
    writeMenu(kCaption);
    captionSwitch(1);
    const c331_osd::Panel &pn = mgr->osd().panel();
    ASSERT_GE(pn.hshape, 1);
    ASSERT_EQ(mgr->osd().params().PM_OSD_EN, 1);
    // A host asks for a reload (register 11 bit 3, taken while the caption
    // is on), and switches the caption off before the scaler's next pass.
    g_osd_update = 1;
    captionSwitch(0);
    EXPECT_EQ(g_osd_update.load(), 0u);
    EXPECT_EQ(mgr->osd().params().PM_OSD_EN, 0);
    mgr->c331managerdeal(nullptr);
    for (int n = 0; n < pn.hshape * pn.vshape && n < 8; ++n)
        EXPECT_EQ(chip->value(0x09 + 0x10 * n, 0x08, 2) & 3, 0u) << n;
    // Switched on again, the file is drawn as before.
    captionSwitch(1);
    EXPECT_EQ(mgr->osd().params().PM_OSD_EN, 1);
    for (int n = 0; n < pn.hshape * pn.vshape && n < 8; ++n)
        EXPECT_EQ(chip->value(0x09 + 0x10 * n, 0x08, 2) & 3, 3u) << n;
}

TEST_F(CaptionManagerTest, BadFilesKeepTheLastGoodCaption)
{
    bringUp();
    writeMenu(kCaption);
    captionSwitch(1);
    ASSERT_EQ(mgr->osdList()[0].texts, "AB");
    const std::string bad[] = {"{\"osdcount\": 1,", "{\"osdcount\": 1, \"oactcount\": 1, \"menu\": [{\"type\": 0}]}"};
    for (const std::string &b : bad) {
        writeMenu(b);
        captionSwitch(0);
        captionSwitch(1);
        EXPECT_EQ(mgr->osdList()[0].texts, "AB");
        EXPECT_EQ(mgr->osd().params().osd_unicode_text[0][1], 'A');
        EXPECT_TRUE(QFile::exists(QString::fromStdString(root.file(c331_osd_menu::kMenuFile))));
    }
}

TEST_F(CaptionManagerTest, AStuckDrawingEngineTimesOutAndTheScalerGoesOn)
{
    bringUp();
    writeMenu(kCaption);
    chip->setBusyStuck(true);
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    captionSwitch(1);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("OSD engine busy Timeout Error!!"), std::string::npos);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(events, std::vector<int>{1}); // the change was still reported
    // The next change is applied as usual.
    apply([](RAM_PARA_BLOCK &b, RAM_PARA_BLOCK &) { b.setU16(RamPara::CONTRAST, 70); });
    EXPECT_EQ(events, std::vector<int>{1});
}

TEST_F(CaptionManagerTest, DebugRequestBytes)
{
    bringUp();
    chip->poke(0x50, 0x17, 100);
    chip->poke(0x50, 0x18, 0);
    struct Case {
        int byte;
        uint8_t value;
        uint8_t left; // what the byte holds after the pass
        std::vector<std::array<int, 3>> written; // {bank, reg, value} that must be written
        std::vector<std::array<int, 2>> untouched; // {bank, reg} that must not be
    } cases[] = {
        {34, 0x03, 0, {{0x48, 0x57, 137}, {0x58, 0x57, 137}, {0x48, 0x61, 2752 & 0xFF}, {0x48, 0x62, 2752 >> 8}},
         {{0x08, 0x57}, {0x38, 0x57}}},
        {34, 0x04, 0, {{0x08, 0x57, 0}, {0x58, 0x57, 0}}, {{0x48, 0x61}}},
        {34, 0x80, 0, {{0x50, 0x17, 200}}, {}},
        {36, 0x02, 0, {}, {{0x48, 0x57}}},
        {33, 0x10, 0x10, {}, {{0x00, 0x55}}},
        {33, 0x06, 0, {{0x00, 0x55, 64}, {0x08, 0x0F, 4}, {0x08, 0x0C, 5489 & 0xFF}, {0x78, 0x0C, 5489 & 0xFF}},
         {{0x08, 0x1D}}},
    };
    for (const Case &c : cases) {
        model->ram_reg[c.byte] = c.value;
        apply([](RAM_PARA_BLOCK &, RAM_PARA_BLOCK &) {});
        settle();
        EXPECT_EQ(model->ram_reg[c.byte], c.left) << c.byte << " " << int(c.value);
        for (const auto &w : c.written)
            EXPECT_EQ(written(w[0], w[1], 1), std::optional<uint32_t>(w[2]))
                << c.byte << " " << int(c.value) << " " << std::hex << w[0] << ":" << w[1];
        for (const auto &u : c.untouched)
            EXPECT_EQ(written(u[0], u[1], 1), std::nullopt) << c.byte << " " << int(c.value);
        model->ram_reg[33] = 0;
    }
    EXPECT_EQ(chip->value(0x50, 0x17, 2), 200u);
}

TEST_F(CaptionManagerTest, ParameterDumpRequests)
{
    bringUp();
    writeMenu(kCaption);
    captionSwitch(1);
    struct Case {
        uint8_t value; // request byte 35 = group + 1
        const char *title;
        bool full;
    } cases[] = {{15, "c331_param", true}, {1, "c331_param", true}, {6, "c331_PI", false}, {5, "c331_mw1s", false}};
    for (const Case &c : cases) {
        model->ram_reg[35] = c.value;
        testing::internal::CaptureStdout();
        apply([](RAM_PARA_BLOCK &, RAM_PARA_BLOCK &) {});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("[zuvDbg_c331_param] ") + c.title + "\n"), std::string::npos) << int(c.value);
        EXPECT_EQ(model->ram_reg[35], 0);
        const size_t och = out.find("<<===OCH SPEC"), osd = out.find("<<===PM OSD"), hdmi = out.find("<<===PI HDMI INFO");
        if (!c.full) {
            EXPECT_EQ(och, std::string::npos) << int(c.value);
            continue;
        }
        ASSERT_NE(och, std::string::npos);
        ASSERT_NE(hdmi, std::string::npos);
        EXPECT_LT(och, osd);
        EXPECT_LT(osd, hdmi);
        EXPECT_EQ(out.find("<<===", hdmi + 1), std::string::npos); // the last section
        EXPECT_NE(out.find(" line0: [0,0x41] [0,0x42] "), std::string::npos);
        EXPECT_NE(out.find("\t PS_CHAR_SIZE_64CHN = 0xa40000"), std::string::npos);
    }
}

TEST_F(CaptionManagerTest, RegisterDumpPrintsEveryListEntryWithItsValue)
{
    bringUp();
    testing::internal::CaptureStdout();
    mgr->c331_print();
    const std::string out = testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::string line;
    size_t i = 0;
    const std::regex form("[0-9A-F]{6}  [0-9A-F]{8}h");
    while (std::getline(lines, line)) {
        ASSERT_LT(i, kC331RegListSize);
        ASSERT_TRUE(std::regex_match(line, form)) << line;
        const c331_reg_entry &e = kC331RegList[i];
        char code[8];
        snprintf(code, sizeof code, "%02X%02X%02X", e.bank, e.reg, e.count);
        EXPECT_EQ(line.substr(0, 6), code);
        // Registers without side effects read back what the set-up left.
        if (e.bank == 0x08 && e.count <= 4) {
            EXPECT_EQ(std::stoul(line.substr(8, 8), nullptr, 16), chip->value(e.bank, e.reg, e.count)) << line;
        }
        ++i;
    }
    EXPECT_EQ(i, kC331RegListSize);
    EXPECT_NE(out.find("B20801  00000024h"), std::string::npos);
}

TEST_F(CaptionManagerTest, RegisterListHoldsEveryRegisterTheEngineUses)
{
    // Sorted by bank and register, no entry twice.
    for (size_t i = 1; i < kC331RegListSize; ++i) {
        const c331_reg_entry &a = kC331RegList[i - 1], &b = kC331RegList[i];
        EXPECT_TRUE(a.bank < b.bank || (a.bank == b.bank && a.reg < b.reg)) << i;
    }
    // What a busy life of the engine touches: set-up, windows, inputs,
    // captions, the flash, dumps and test sequences.
    std::set<std::pair<int, int>> used;
    auto collect = [&] {
        for (const auto &f : chip->frames())
            if (f.kind != sim::ScalerChip::FrameKind::BankSelect)
                used.insert({f.bank, f.reg});
        chip->clearLog();
    };
    bringUp();
    collect();
    writeMenu(kCaption);
    captionSwitch(1);
    collect();
    for (int w = 0; w < 4; ++w) {
        apply([w](RAM_PARA_BLOCK &b, RAM_PARA_BLOCK &) { setWindow(b, w, 1, 480 * w, 0, 480, 540, w % 6); });
        collect();
    }
    settle();
    std::vector<char> buf(64);
    mgr->write_flash(mgr->c331Fd(), 0x300000, 64, buf.data());
    mgr->read_flash(mgr->c331Fd(), 0x300000, 64, buf.data());
    mgr->erase_flash(mgr->c331Fd(), 0x300, 1, 2);
    collect();
    testing::internal::CaptureStdout();
    mgr->c331_print();
    for (int bit = 0; bit < 8; ++bit) {
        model->ram_reg[34] = static_cast<uint8_t>(1u << bit);
        model->ram_reg[33] = static_cast<uint8_t>(1u << (bit % 4));
        model->ram_reg[35] = static_cast<uint8_t>(bit + 1);
        model->ram_reg[36] = 1;
        apply([](RAM_PARA_BLOCK &, RAM_PARA_BLOCK &) {});
        collect();
        if (bit == 6) {
            bringUp();
            collect();
        }
    }
    testing::internal::GetCapturedStdout();
    std::set<std::pair<int, int>> missing;
    for (const auto &u : used) {
        bool covered = false;
        for (const c331_reg_entry &e : kC331RegList)
            covered = covered || (e.bank == u.first && u.second >= e.reg && u.second < e.reg + e.count);
        if (!covered)
            missing.insert(u);
    }
    std::ostringstream list;
    for (const auto &m : missing)
        list << std::hex << m.first << ":" << m.second << " ";
    EXPECT_TRUE(missing.empty()) << list.str();
}

TEST_F(CaptionManagerTest, FontReloadDuringRedrawsGivesWhatRunsOneAfterTheOtherGive)
{
    bringUp();
    // A long justified caption: every character its own character run, so a
    // DMA of the reload (which sets the engine's destination and command)
    // would land inside some run if the two were not kept apart.
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += i ? "\\n" : "";
        for (int k = 0; k < 64; ++k)
            text += static_cast<char>('A' + (i + k) % 26);
    }
    std::string menu = kCaption;
    auto swap = [&menu](const std::string &from, const std::string &to) { menu.replace(menu.find(from), from.size(), to); };
    swap("\"AB\"", "\"" + text + "\"");
    swap("\"center\"", "\"justify\"");
    swap("\"w\": 400, \"h\": 200", "\"w\": 1600, \"h\": 600");
    writeMenu(menu);
    captionSwitch(1);
    const c331_osd::Params &p = mgr->osd().params();
    ASSERT_EQ(p.g_unicode_line, 16);
    ASSERT_EQ(p.g_osd_h_alignment_vardo, 3);
    const uint32_t pitch = static_cast<uint32_t>(p.g_osd_mwi) * (p.g_osd_mwi_shift ? 512u : 128u);
    const size_t span = static_cast<size_t>(pitch) * 16 * 32;
    const std::vector<uint8_t> reference = chip->osdMemory(kMemOsd1, span);
    const uint8_t reg43 = model->ram_reg[43];
    std::atomic<bool> done{false};
    std::atomic<int> reloads{0};
    std::thread link([&] {
        while (!done) {
            mgr->font_reload(mgr->c331Fd());
            ++reloads;
            // The lock is not fair: without a pause the next reload could take
            // it again before a redraw waiting for it gets its turn.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The redraws start once a reload has run, so that reloads keep running
    // beside them however the threads are scheduled.
    const bool reloading = spinUntil([&] { return reloads.load() > 0; }, 60000);
    for (int i = 0; reloading && i < 3; ++i) {
        mgr->update_osd(mgr->c331Fd());
        EXPECT_EQ(chip->osdMemory(kMemOsd1, span), reference) << i;
    }
    done = true;
    link.join();
    ASSERT_TRUE(reloading);
    EXPECT_GT(reloads.load(), 0);
    EXPECT_EQ(model->ram_reg[43], reg43);
}

TEST_F(CaptionManagerTest, RegisterDumpDuringLayoutsLeavesTheChipAsTheLayoutsAlone)
{
    bringUp();
    auto layouts = [this] {
        for (int round = 0; round < 3; ++round)
            for (int w = 0; w < 3; ++w)
                apply([w, round](RAM_PARA_BLOCK &b, RAM_PARA_BLOCK &) {
                    setWindow(b, w, 1, 300 * w + 10 * round, 20 * round, 600, 400, 2);
                });
        settle();
    };
    layouts();
    std::vector<uint8_t> alone;
    for (int bank : {0x08, 0x18, 0x10, 0x00})
        for (int r = 0; r < 128; ++r)
            alone.push_back(chip->reg(bank, r));
    // The same again from the default block, with the dump running on another thread.
    model->ram_para_shadow = model->ram_para;
    // With the debug lines on, both threads print all the time.
    g_debugSwitch = 254;
    testing::internal::CaptureStdout();
    std::thread link([this] { mgr->c331_print(); });
    layouts();
    link.join();
    const std::string out = testing::internal::GetCapturedStdout();
    g_debugSwitch = 0;
    std::vector<uint8_t> withDump;
    for (int bank : {0x08, 0x18, 0x10, 0x00})
        for (int r = 0; r < 128; ++r)
            withDump.push_back(chip->reg(bank, r));
    EXPECT_EQ(withDump, alone);
    // Every dump line whole and on a line of its own, in the list's order,
    // whatever the other thread printed meanwhile.
    std::istringstream lines(out);
    std::string line;
    size_t dumpLines = 0;
    const std::regex form("([0-9A-F]{6})  [0-9A-F]{8}h");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, m, form))
            continue;
        ASSERT_LT(dumpLines, kC331RegListSize);
        const c331_reg_entry &e = kC331RegList[dumpLines];
        char code[8];
        snprintf(code, sizeof code, "%02X%02X%02X", e.bank, e.reg, e.count);
        EXPECT_EQ(m[1].str(), code) << line;
        ++dumpLines;
    }
    EXPECT_EQ(dumpLines, kC331RegListSize);
}

} // namespace
