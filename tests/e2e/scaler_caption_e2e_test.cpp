// Captions end to end: fonts of the test's own in the scaler's flash file,
// the OSD menu file under the data folder, the caption switched on by a host
// (0x60 and register 11 bit 3); the simulated scaler's picture of its caption
// layer (<root>/sim/osd.png) and its window and scroll registers in the state
// dump; the font reload of register 14; the dumps and test sequences of
// registers 161-165; a drawing engine that stays busy.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "scaler/c331_reglist.h"
#include "spin_until.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

using namespace e2e;

namespace {

constexpr uint32_t kFlashSize = 32u << 20;
// The status bytes of the register image from byte 37 on, as 0x61 reads them.
constexpr uint32_t kStatusBytes = 0x600880;

void ensureGuiApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_e2e";
        static char *argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

// One glyph cell of `dim` dots drawn with a real font: one bit per dot,
// the first dot of a row in the top bit. Half-width glyphs keep to the left
// half of the cell (the half that is shown).
QByteArray glyph(uint32_t code, int dim, bool half)
{
    QImage img(dim, dim, QImage::Format_Grayscale8);
    img.fill(0);
    QPainter p(&img);
    QFont f(half ? "DejaVu Sans Mono" : "Noto Sans CJK SC");
    f.setPixelSize(dim * 3 / 4);
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, half ? dim / 2 : dim, dim), Qt::AlignCenter, QString::fromUcs4(&code, 1));
    p.end();
    QByteArray out(dim * dim / 8, 0);
    for (int y = 0; y < dim; ++y)
        for (int x = 0; x < dim; ++x)
            if (qGray(img.pixel(x, y)) > 127)
                out[y * dim / 8 + x / 8] = static_cast<char>(out[y * dim / 8 + x / 8] | (0x80 >> (x % 8)));
    return out;
}

// A flash image: the half-width fonts given (32 and 64 dots), all of U+0020..U+007F.
QByteArray flashImage(bool en32, bool en64)
{
    QByteArray img(static_cast<int>(kFlashSize), static_cast<char>(0xFF));
    struct Font {
        bool on;
        uint32_t header;
        int dim;
    } fonts[2] = {{en32, 0x000000, 32}, {en64, 0x410000, 64}};
    for (const Font &f : fonts) {
        if (!f.on)
            continue;
        img[f.header] = 0x50;
        img[f.header + 17] = static_cast<char>(f.dim);
        img[f.header + 18] = static_cast<char>(f.dim);
        for (uint32_t c = 0x20; c < 0x80; ++c) {
            const QByteArray g = glyph(c, f.dim, true);
            img.replace(static_cast<int>(f.header + 0x23 + (c - 0x20) * static_cast<uint32_t>(g.size())), g.size(), g);
        }
    }
    return img;
}

const char *kMenu =
    "{\"name\": \"e2e\", \"osdcount\": 1, \"oactcount\": 1, \"menu\": [{\"type\": 0, \"status\": \"on\", "
    "\"pos\": {\"x\": 1700, \"y\": 100, \"w\": 600, \"h\": 200}, \"act\": {\"effect\": 1, \"speed\": 2, "
    "\"staytime\": 0, \"h_align\": \"center\", \"v_align\": \"center\"}, "
    "\"backpara\": {\"enable\": \"on\", \"color\": \"FF0000\"}, \"fontpara\": {\"startx\": 0, \"starty\": 0, "
    "\"fontw\": 64, \"fonth\": 64, \"wordspace\": 0, \"verticalspace\": 0, \"color\": \"FFFF00\"}, "
    "\"texts\": [\"K48 OSD\"]}]}";

class ScalerCaptionE2E : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApp(); }

    bool start(bool en32, bool en64, const std::string &menu = kMenu, const std::string &scenario = "")
    {
        QFile f(QString::fromStdString(k48.file("/sim/scaler-flash.bin")));
        if (!k48.writeFile("/sim/scaler-flash.bin", "") || !f.open(QIODevice::WriteOnly))
            return false;
        f.write(flashImage(en32, en64));
        f.close();
        if (!menu.empty() && !k48.writeFile("/data/configs/omenu.json", menu))
            return false;
        if (!scenario.empty() && !k48.writeFile("/sim/board.json", scenario))
            return false;
        return k48.startAndWaitRunning();
    }
    Bytes tcpAnswer(const Bytes &plain)
    {
        TcpClient c(k48.port(5005));
        EXPECT_TRUE(c.ok());
        return answer(c.transact(plain));
    }
    Bytes writeReg(uint8_t r, uint8_t mask, uint8_t value) { return tcpAnswer(request(0xA0, {r, mask, 0, value})); }
    // Register 43 (font presence) read through 0x61; -1 when no answer.
    int fontBits()
    {
        const Bytes a = tcpAnswer(ram(0x61, kStatusBytes + (43 - 37), 1));
        return a.size() == 2 && a[0] == 0 ? a[1] : -1;
    }
    bool waitFontBits(int want, int ms = 30000)
    {
        return spinUntil([&] { return fontBits() == want; }, ms);
    }
    void captionOn(uint8_t on)
    {
        EXPECT_EQ(tcpAnswer(ram(0x60, 2124, 2, {on, 0})), Bytes{0});
        EXPECT_EQ(writeReg(11, 0x0A, on ? 0x08 : 0x02), Bytes{0});
    }
    int reg(const std::map<std::string, std::string> &dump, int bank, int r, int count = 1)
    {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            char key[16];
            snprintf(key, sizeof key, "scaler.%02X:%02X", bank, r + i);
            auto it = dump.find(key);
            v |= (it == dump.end() ? 0 : std::stoi(it->second, nullptr, 16)) << (8 * i);
        }
        return v;
    }
    bool waitDump(const std::function<bool(const std::map<std::string, std::string> &)> &done,
                  testtime::Limit limit = 15000)
    {
        const auto end = limit.deadline();
        while (std::chrono::steady_clock::now() < end) {
            std::map<std::string, std::string> dump;
            if (k48.tryStateDump(dump) && done(dump))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    QImage picture()
    {
        k48.stateDump();
        return QImage(QString::fromStdString(k48.file("/sim/osd.png")));
    }
    // The caption once its drawing has ended: two pictures 300 ms apart agree.
    QImage settledPicture()
    {
        QImage last = picture();
        spinUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const QImage now = picture();
                const bool same = now == last;
                last = now;
                return same;
            },
            15000);
        return last;
    }
    K48Process k48;
};

TEST_F(ScalerCaptionE2E, FontPresenceAndReload)
{
    ASSERT_TRUE(start(true, true, "")) << k48.output();
    ASSERT_TRUE(waitFontBits(0x55)) << fontBits() << k48.output();
    // The 32-dot full-width font's header appears in the flash file; the
    // reload of register 14 finds it.
    {
        QFile f(QString::fromStdString(k48.file("/sim/scaler-flash.bin")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0x10000);
        f.write("P", 1);
    }
    EXPECT_EQ(fontBits(), 0x55);
    EXPECT_EQ(writeReg(14, 0x08, 0x08), Bytes{0});
    // The scaler thread reloads the fonts on its next pass.
    EXPECT_TRUE(waitFontBits(0x57)) << fontBits();
}

TEST_F(ScalerCaptionE2E, CaptionFromTheMenuFileOnTheWall)
{
    ASSERT_TRUE(start(true, true)) << k48.output();
    ASSERT_TRUE(waitFontBits(0x55)) << k48.output();
    captionOn(1);
    ASSERT_TRUE(waitDump([&](const auto &d) { return (reg(d, 0x09, 0x08, 2) & 3) == 3; })) << k48.output();
    const auto d = k48.stateDump();
    // The window 1700..2299 across, 100..299 down, over channels 0 (up to
    // 1919) and 1: each channel's piece relative to its active start.
    const int hst0 = reg(d, 0x08, 0x28, 2), hst1 = reg(d, 0x18, 0x28, 2), vst = reg(d, 0x08, 0x2C, 2);
    EXPECT_EQ(reg(d, 0x09, 0x12, 2) + 4 - hst0, 1700);
    EXPECT_EQ(reg(d, 0x09, 0x14, 2), 220);
    EXPECT_EQ(reg(d, 0x19, 0x12, 2) + 4 - hst1, 0);
    EXPECT_EQ(reg(d, 0x19, 0x14, 2), 380);
    for (int b : {0x09, 0x19}) {
        EXPECT_EQ(reg(d, b, 0x16, 2) - 1 - vst, 100);
        EXPECT_EQ(reg(d, b, 0x18, 2), 200);
        EXPECT_EQ(reg(d, b, 0x3C), 0xA1); // effect 1: scroll mode 3
        EXPECT_EQ(reg(d, b, 0x3D), 20);   // speed 2 x 10
    }

    const QImage img = picture();
    ASSERT_FALSE(img.isNull());
    // Red background over the window, black around it.
    EXPECT_EQ(img.pixel(1705, 105) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(2290, 290) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(1690, 150) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(img.pixel(2310, 150) & 0xFFFFFF, 0x000000u);
    // Yellow text of 7 half-width 64-dot cells (7 x 32 = 224 dots), centred
    // across (1700 + (600 - 224) / 2 = 1888) and down (100 + (200 - 64) / 2
    // = 168), over the channel boundary at 1920.
    int minX = img.width(), maxX = -1, minY = img.height(), maxY = -1;
    for (int y = 100; y < 300; ++y)
        for (int x = 1700; x < 2300; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == 0xFFFF00u) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no text";
    EXPECT_GE(minX, 1888);
    EXPECT_LT(maxX, 1888 + 224);
    EXPECT_LT(minX, 1920);
    EXPECT_GT(maxX, 1920);
    EXPECT_GE(minY, 168);
    EXPECT_LT(maxY, 168 + 64);
    // For a person to look at: K48_RENDER_DIR=<folder> keeps a copy.
    if (const char *dir = getenv("K48_RENDER_DIR"))
        img.save(QString::fromLocal8Bit(dir) + "/osd-caption.png");

    // Word 0 switches it off: no channel shows it.
    captionOn(0);
    EXPECT_TRUE(waitDump([&](const auto &dd) { return (reg(dd, 0x09, 0x08, 2) & 3) == 0; })) << k48.output();
    const QImage off = picture();
    EXPECT_EQ(off.pixel(1705, 105) & 0xFFFFFF, 0x000000u);
}

TEST_F(ScalerCaptionE2E, BadMenuFilesKeepTheLastGoodCaption)
{
    ASSERT_TRUE(start(true, true)) << k48.output();
    ASSERT_TRUE(waitFontBits(0x55));
    captionOn(1);
    ASSERT_TRUE(waitDump([&](const auto &d) { return (reg(d, 0x09, 0x08, 2) & 3) == 3; }));
    const QImage good = settledPicture();
    const std::string bad[] = {
        "{\"osdcount\": 1, \"oactcount\": 1, \"menu\": [",
        std::string(kMenu).replace(std::string(kMenu).find("\"fonth\": 64, "), 13, ""),
        std::string(kMenu).replace(std::string(kMenu).find("[\"K48 OSD\"]"), 11, "[]"),
    };
    for (const std::string &b : bad) {
        ASSERT_TRUE(k48.writeFile("/data/configs/omenu.json", b));
        EXPECT_EQ(writeReg(11, 0x08, 0x08), Bytes{0});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(k48.exists("/data/configs/omenu.json"));
        EXPECT_EQ(picture(), good);
    }
    // 200-character lines and 70 lines: shown cut to 128 characters and 64 lines.
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += (i ? "\\n" : "") + std::string(200, 'W');
    ASSERT_TRUE(k48.writeFile("/data/configs/omenu.json",
                              std::string(kMenu).replace(std::string(kMenu).find("K48 OSD"), 7, many)));
    EXPECT_EQ(writeReg(11, 0x08, 0x08), Bytes{0});
    // Drawing 64 long lines takes a while under the sanitizers.
    EXPECT_TRUE(spinUntil([&] { return !(picture() == good); }, 30000));
    EXPECT_TRUE(k48.running());
}

TEST_F(ScalerCaptionE2E, DumpsAndTestSequences)
{
    ASSERT_TRUE(start(true, true, "")) << k48.output();
    ASSERT_TRUE(waitFontBits(0x55));
    // 162 = 0x03: only the input slide bar, and the byte is cleared.
    EXPECT_EQ(writeReg(162, 0xFF, 0x03), Bytes{0});
    ASSERT_TRUE(waitDump([&](const auto &d) { return reg(d, 0x48, 0x57) == 137 && reg(d, 0x58, 0x57) == 137; }));
    const auto d = k48.stateDump();
    EXPECT_EQ(reg(d, 0x48, 0x61, 2), 2752);
    EXPECT_EQ(reg(d, 0x08, 0x57), 0);
    // 163 = 14: the full dump, from the output channels to the input records.
    const size_t start163 = k48.output().size();
    EXPECT_EQ(writeReg(163, 0xFF, 14), Bytes{0});
    ASSERT_TRUE(spinUntil(
        [&] { return k48.output().find("<<===PI HDMI INFO", start163) != std::string::npos; }, 10000));
    const std::string out = k48.output().substr(start163);
    const size_t first = out.find("<<===OCH SPEC");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, out.find("<<===PI HDMI INFO"));
    EXPECT_EQ(out.find("<<===", out.find("<<===PI HDMI INFO") + 1), std::string::npos);
    // 164 = 2 and 165 = 0x10 run nothing.
    EXPECT_EQ(writeReg(164, 0xFF, 0x02), Bytes{0});
    EXPECT_EQ(writeReg(165, 0xFF, 0x10), Bytes{0});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(k48.output().find("[zuvDbg_c331_print_regGrp]"), std::string::npos);
    EXPECT_EQ(reg(k48.stateDump(), 0x00, 0x55, 2), reg(d, 0x00, 0x55, 2));
    // 161 bit 1: one line per register of the list.
    const size_t before = k48.output().size();
    EXPECT_EQ(writeReg(161, 0x02, 0x02), Bytes{0});
    // The answer may overtake the last lines on their way through the pipe.
    // Other threads print lines of their own meanwhile, but never inside one
    // of the dump's: every dump line stands whole on a line of its own.
    const std::regex form("[0-9A-F]{6}  [0-9A-F]{8}h");
    std::string dumped;
    size_t count = 0;
    spinUntil(
        [&] {
            dumped = k48.output().substr(before);
            std::istringstream lines(dumped);
            std::string line;
            count = 0;
            while (std::getline(lines, line))
                count += std::regex_match(line, form) ? 1 : 0;
            return count >= kC331RegListSize;
        },
        10000);
    EXPECT_EQ(count, kC331RegListSize) << "lines of another form:\n" << [&] {
        std::istringstream lines(dumped);
        std::string line, other;
        while (std::getline(lines, line))
            if (!std::regex_match(line, form))
                other += line + "\n";
        return other;
    }();
    EXPECT_NE(dumped.find("B20801  00000024h"), std::string::npos);
}

TEST_F(ScalerCaptionE2E, AStuckDrawingEngineTimesOutAndTheProtocolAnswers)
{
    ASSERT_TRUE(start(true, true, kMenu, "{\"faults\": {\"scaler_osd_busy\": 1}}")) << k48.output();
    ASSERT_TRUE(waitFontBits(0x55));
    captionOn(1);
    EXPECT_TRUE(k48.waitForOutput("OSD engine busy Timeout Error!!", 10000));
    // The scaler goes on (the window registers follow the caption switch
    // without the drawing engine), and the protocol answers.
    EXPECT_TRUE(waitDump([&](const auto &d) { return (reg(d, 0x09, 0x08, 2) & 3) == 3; }));
    captionOn(0);
    EXPECT_TRUE(waitDump([&](const auto &d) { return (reg(d, 0x09, 0x08, 2) & 3) == 0; }));
    EXPECT_EQ(fontBits(), 0x55);
    EXPECT_TRUE(k48.running());
}

} // namespace
