// The source manager's EDID work: choosing or building an input's image,
// writing it to the input's EEPROM, and the start-up EEPROM check.
#include "core/config_engine.h"
#include "core/global.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "drivers/fpga_pad_lines.h"
#include "input/vardosource.h"

#include <QMutexLocker>
#include <cstring>

namespace {

// The 256-byte image travels as 32 pieces of 8 bytes, piece p at register address p * 8 (0 to 248,
// fitting one byte).
constexpr int kPiece = 8;
constexpr int kPieces = 256 / kPiece;
// A page write keeps the EEPROM busy for a few milliseconds; it does not
// acknowledge meanwhile, so each piece is tried again after 1 ms, this often.
constexpr int kPieceTries = 10;

const char *const kNames[6] = {"EXT", "DVI", "HD1", "HD2", "HD3", "HD4"};

} // namespace

uint8_t vardosource::CalcSum4LCD(uint8_t start, const uint8_t *data, int length)
{
    return edid_tables::sum8(start, data, length);
}

bool vardosource::Set_Custom_HDMI_EDID(int width, int height, int refresh, int input)
{
    if (input < 0 || input >= 6)
        return false;
    // A pending host upload wins over the setting and is used up here.
    if (take_edid_ram_table(input, edidTable))
        return true;  // the host's image, exactly as uploaded
    edid_tables::Image image{};
    const bool fourK = input >= 4;
    int match = -1;
    // There is no break, so when several prepared timings match, the last one wins.
    for (int k = 0; k < 8; ++k) {
        const edid_tables::Timing &t = edid_tables::kPrepared[k];
        if (t.width == width && t.height == height && t.refresh == refresh)
            match = k;
    }
    if (match >= 0) {
        image = edid_tables::prepared(fourK, match);
        std::memcpy(image.data() + 117, kNames[input], 3);
        image[120] = '\n';
        image[121] = ' ';
        if (fourK) {
            // Bytes 10-11 are the EDID product code; for inputs 4-5 the high byte is 0 or 1.
            image[10] = 0x14;
            image[11] = uint8_t(input - 4);
        }
    } else {
        const edid_tables::Timing &b = edid_tables::kBuiltBlanking[fourK ? 1 : 0];
        const int hblank = b.hfp + b.hsync + b.hback;
        const int vblank = b.vfp + b.vsync + b.vback;
        // The pixel clock is in the EDID's 10 kHz units, computed in 64 bits. Example: 60 Hz, 1920
        // + 280 and 1080 + 45 give 60 * 2200 * 1125 / 10000 = 14850; above 65535 fails.
        const int64_t clock = int64_t(refresh) * (int64_t(width) + hblank) * (int64_t(height) + vblank) / 10000;
        if (refresh <= 0 || width <= 0 || height <= 0 || clock > 65535)
            return false;
        image = edid_tables::defaultFor(input);
        if (!edid_tables::encodeTiming(image.data() + 54, int(clock), width, hblank, height, vblank, b.hfp, b.hsync,
                                       b.vfp, b.vsync))
            return false;
        // The built timing fills the first detailed-timing descriptor at byte 54 and is copied
        // into the second at 72.
        std::memcpy(image.data() + 72, image.data() + 54, 18);
    }
    edid_tables::closeBlock(image.data());
    // edidTable changes only here, after every check passed, so a false return leaves it as it
    // was.
    std::memcpy(edidTable, image.data(), 256);
    return true;
}

// --- EEPROM access ------------------------------------------------------------

bool vardosource::writeEepromImage(const uint8_t *image)
{
    for (int p = 0; p < kPieces; ++p) {
        bool acked = false;
        // A piece that never acknowledges fails the whole image, and pieces already written stay
        // written.
        for (int t = 0; t < kPieceTries && !acked; ++t) {
            if (t)
                delay.ms(1);
            acked = i2c.i2c_write(i2c_fd, kEeprom, uint8_t(p * kPiece), image + p * kPiece, kPiece) == 1;
        }
        if (!acked)
            return false;
    }
    return true;
}

bool vardosource::readEepromImage(uint8_t *image)
{
    for (int p = 0; p < kPieces; ++p) {
        bool acked = false;
        for (int t = 0; t < kPieceTries && !acked; ++t) {
            if (t)
                delay.ms(1);
            acked = i2c.i2c_read(i2c_fd, kEeprom, uint8_t(p * kPiece), image + p * kPiece, kPiece) == 1;
        }
        if (!acked)
            return false;
    }
    return true;
}

void vardosource::setEdidGood(int input, bool good)
{
    ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
    if (!m || input < 0 || input >= 6)
        return;
    // Input 0 is byte 37 bit 0x80; inputs 1-5 are byte 38 bits 0x01-0x10, e.g. input 3 is 0x04.
    if (input == 0)
        m->ram_reg_bits(37, 0x80, good);
    else
        m->ram_reg_bits(38, uint8_t(1u << (input - 1)), good);
}

bool vardosource::edidGood(int input) const
{
    ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
    if (!m || input < 0 || input >= 6)
        return false;
    return input == 0 ? (m->ram_reg[37] & 0x80) != 0 : (m->ram_reg[38] & (1u << (input - 1))) != 0;
}

// --- start-up check -----------------------------------------------------------

void vardosource::about_source_init_deault_edid()
{
    ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
    const QString check = g_check_edid.get();
    // Only the setting Once runs the check; Never also marks every input's EDID good.
    if (check != QLatin1String("Once")) {
        writeExpander(1);
        if (check == QLatin1String("Never") && m) {
            m->ram_reg_bits(38, 0x5F, true);
            m->ram_reg_bits(37, 0x80, true);
        }
        setState(5);
        return;
    }
    FpgaPadLines *pads = FpgaPadLines::instance();
    for (int i = 0; i < 6; ++i) {
        // Only inputs already marked good are checked.
        if (!edidGood(i))
            continue;
        pads->drive(FpgaPadLines::EDID_WP, true);
        writeExpander(1);
        if (m)
            m->ram_reg_bits(38, 0x40, select(kEepromMux, kInputCodes[i]));
        uint8_t image[256] = {};
        delay.ms(10);
        const bool read = readEepromImage(image);
        // A good read is recorded even when the content is bad; the repair result then replaces
        // it.
        setEdidGood(i, read);
        if (read && edid_tables::baseBlockGood(image))
            continue;
        // Repair from the input's default image, then read it back.
        pads->drive(FpgaPadLines::EDID_WP, false);
        writeExpander(0);
        const bool written = writeEepromImage(edid_tables::defaultFor(i).data());
        std::memset(image, 0, sizeof image);
        delay.ms(10);
        const bool good = written && readEepromImage(image) && edid_tables::baseBlockGood(image);
        pads->drive(FpgaPadLines::EDID_WP, true);
        setEdidGood(i, good);
        if (good)
            continue;
        writeExpander(1);
        // A failed repair resets both receiver groups and restarts start-up at 0; the setting
        // stays Once, so the check runs again.
        QMutexLocker lock(&init_mutex);
        reset_req[0] = 1;
        reset_req[4] = 1;
        init_state = 0;
        init_tick = G_timeTicks.load();
        return;
    }
    writeExpander(1);
    setState(5);
    // Once every checked input passed, Never is stored, so later start-ups skip the check.
    if (ConfigEngine *config = ConfigEngine::p_config)
        config->write_config_variant(ConfigItem::EDIDCheck, QStringLiteral("Never"));
    g_check_edid.set(QStringLiteral("Never"));
    delay.ms(1);
    Utils::system_mutex(QStringLiteral("sync"), {"sync"});
    delay.ms(1);
}
