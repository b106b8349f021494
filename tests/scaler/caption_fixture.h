#pragma once
// The caption parts of the scaler over the simulated chip: the chip's
// registers, its serial flash (a flash file in the test's root) and the
// caption engine, without a scaler manager; plus test fonts written into the
// flash and the frames the chip saw.
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/zuvrampara.h"
#include "k48_test_root.h"
#include "platform/spi.h"
#include "scaler/c331_osd.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_sflash.h"
#include "sim/nor_flash.h"
#include "sim/scaler/scaler_chip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace caption_test {

constexpr uint32_t kMemOsd = 0x725C0000;
constexpr uint32_t kMemOsd1 = 0x74B80000;
constexpr uint32_t kFontBase = 0x7F000000;

// Where font f's header and glyphs lie in the flash.
constexpr uint32_t kHeaderAt[4] = {0x000000, 0x010000, 0x410000, 0x450000};

// A test glyph: a frame one dot wide around the whole cell, plus a vertical
// bar at column 2 + g % 8 (g the glyph number), so the drawn glyph can be
// told apart by its bar.
inline bool glyphDot(uint32_t g, int dim, int x, int y)
{
    return x == 0 || y == 0 || x == dim - 1 || y == dim - 1 || x == 2 + static_cast<int>(g % 8);
}

inline std::vector<uint8_t> glyphBytes(uint32_t g, int dim)
{
    std::vector<uint8_t> out(static_cast<size_t>(dim * dim / 8), 0);
    for (int y = 0; y < dim; ++y)
        for (int x = 0; x < dim; ++x)
            if (glyphDot(g, dim, x, y))
                out[static_cast<size_t>(y * dim / 8 + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return out;
}

// A 35-byte font header: type 0x50 when present, cell width and height.
inline std::vector<uint8_t> fontHeader(bool present, int dim)
{
    std::vector<uint8_t> h(c331_sflash::kHeaderSize, 0);
    h[0] = present ? 0x50 : 0x00;
    h[17] = static_cast<uint8_t>(dim);
    h[18] = static_cast<uint8_t>(dim);
    return h;
}

// Writes `content` to the file standing for `systemPath` under `root`.
inline bool writeRootFile(const K48TestRoot &root, const std::string &systemPath, const std::string &content)
{
    const QString path = QString::fromStdString(root.file(systemPath));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(content.data(), static_cast<qint64>(content.size())) == static_cast<qint64>(content.size());
}

class CaptionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        g_debugSwitch = 0;
        chip = std::make_shared<sim::ScalerChip>();
        flash = std::make_shared<sim::NorFlash>(root.file("/sim-flash.bin"), c331_sflash::kFlashSize);
        chip->setFlash(flash);
        platform::attachSpiTarget("/dev/spidev32766.0", chip);
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        regs = std::make_unique<c331_regs>();
        ASSERT_GE(regs->open(), 0);
        sflash = std::make_unique<c331_sflash>(*regs);
        sflash->setFontBase(kFontBase);
        osd = std::make_unique<c331_osd>(*regs, *sflash);
        osd->setPanel(panel());
    }

    void TearDown() override
    {
        osd.reset();
        sflash.reset();
        regs.reset();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        model.reset();
        platform::attachSpiTarget("/dev/spidev32766.0", nullptr);
        resetProcessGlobals();
    }

    // Two output channels of 1920 x 1080 side by side.
    static c331_osd::Panel panel()
    {
        c331_osd::Panel p;
        p.hw = 3840;
        p.vw = 1080;
        p.hshape = 2;
        p.vshape = 1;
        p.acthw = 1920;
        p.actvw = 1080;
        p.acthst = 192;
        p.actvst = 41;
        p.memOsd = kMemOsd;
        p.memOsd1 = kMemOsd1;
        return p;
    }

    // Writes font f into the flash: its header and, when present, the
    // glyphs of the first `glyphs` cells.
    void writeFont(int f, bool present, uint32_t glyphs = 0)
    {
        const int dim = f < 2 ? 32 : 64;
        const std::vector<uint8_t> h = fontHeader(present, dim);
        ASSERT_TRUE(flash->program(kHeaderAt[f], h.data(), h.size()));
        for (uint32_t g = 0; g < glyphs; ++g) {
            const std::vector<uint8_t> b = glyphBytes(g, dim);
            ASSERT_TRUE(flash->program(c331_sflash::PS_CHAR_ADDR[f] + g * static_cast<uint32_t>(b.size()), b.data(),
                                       b.size()));
        }
    }

    // The values written to register `reg` of `bank`, in order.
    std::vector<uint8_t> writesTo(int bank, int reg) const
    {
        std::vector<uint8_t> out;
        for (const auto &f : chip->writes())
            if (f.bank == bank && f.reg == reg)
                out.push_back(f.value);
        return out;
    }

    // The little-endian values written to `count` registers from `reg`,
    // each taken when its last byte was written.
    std::vector<uint32_t> valuesOf(int bank, int reg, int count) const
    {
        std::vector<uint32_t> out;
        uint32_t v = 0;
        for (const auto &f : chip->writes()) {
            if (f.bank != bank || f.reg < reg || f.reg >= reg + count)
                continue;
            const int i = f.reg - reg;
            v = (v & ~(0xFFu << (8 * i))) | static_cast<uint32_t>(f.value) << (8 * i);
            if (i == count - 1)
                out.push_back(v);
        }
        return out;
    }

    // A byte of the OSD memory.
    uint8_t osdByte(uint32_t address) const { return chip->osdMemory(address, 1)[0]; }

    K48TestRoot root;
    std::shared_ptr<sim::ScalerChip> chip;
    std::shared_ptr<sim::NorFlash> flash;
    std::unique_ptr<ZuvRamPara> model;
    std::unique_ptr<c331_regs> regs;
    std::unique_ptr<c331_sflash> sflash;
    std::unique_ptr<c331_osd> osd;
};

} // namespace caption_test
