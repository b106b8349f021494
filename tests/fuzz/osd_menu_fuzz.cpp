// Fuzz target of the caption menu file: the input is "/data/configs/omenu.json"
// and the caption switch is turned on in the parameter block, so one pass of
// the scaler manager over the simulated scaler chip parses the file, lays
// its first caption out on the text engine and draws it into the chip's OSD
// planes, as on the board.
//
// The menu list keeps what an unusable file leaves, so each input starts
// from the same list: a small valid file with three captions is loaded
// first. Rules checked besides the sanitizers: the layout holds at most 64
// lines, each of at most 128 characters.
#include "file_fuzz_support.h"

#include "core/para_handoff.h"
#include "core/ram_para_defaults.h"
#include "core/source_requests.h"
#include "scaler/c331_manage.h"
#include "scaler/c331_osd_menu.h"
#include "scaler/c331_sflash.h"
#include "platform/spi.h"
#include "sim/nor_flash.h"
#include "sim/scaler/scaler_chip.h"

#include <memory>

namespace {

const char kBaseline[] =
    "{\"name\": \"base\", \"osdcount\": 3, \"oactcount\": 1, \"menu\": ["
    "{\"type\": 0, \"status\": \"on\", \"pos\": {\"x\": 10, \"y\": 10, \"w\": 64, \"h\": 32}, "
    "\"act\": {\"effect\": 0, \"speed\": 0, \"staytime\": 0}, \"backpara\": {\"enable\": \"on\", \"color\": \"000000\"}, "
    "\"fontpara\": {\"startx\": 0, \"starty\": 0, \"fontw\": 32, \"fonth\": 32, \"wordspace\": 0, "
    "\"verticalspace\": 0, \"color\": \"FFFFFF\"}, \"texts\": [\"A\"]}, "
    "{\"type\": 1, \"status\": \"off\", \"pos\": {\"x\": 0, \"y\": 0, \"w\": 8, \"h\": 8}, "
    "\"act\": {\"effect\": 0, \"speed\": 0, \"staytime\": 0}, \"bmppara\": {\"start\": 0, \"end\": 0}}, "
    "{\"type\": 2, \"status\": \"off\", \"pos\": {\"x\": 0, \"y\": 0, \"w\": 8, \"h\": 8}, "
    "\"act\": {\"effect\": 0, \"speed\": 0, \"staytime\": 0}}]}";

struct World {
    std::shared_ptr<sim::ScalerChip> chip = std::make_shared<sim::ScalerChip>();
    ZuvRamPara model;
    SourceRequests requests;
    c331_manage *mgr = nullptr;

    World()
    {
        // The chip's flash with a 32-dot half-width font.
        auto flash = std::make_shared<sim::NorFlash>(platform::Paths::map(std::string("/sim/scaler-flash.bin")),
                                                     uint32_t(c331_sflash::kFlashSize));
        chip->setFlash(flash);
        std::vector<uint8_t> header(c331_sflash::kHeaderSize, 0);
        header[0] = 0x50;
        header[17] = header[18] = 32;
        flash->program(0, header.data(), header.size());
        const std::vector<uint8_t> glyph(128, 0x81);
        for (uint32_t g = 0; g < 96; ++g)
            flash->program(c331_sflash::PS_CHAR_ADDR[0] + g * 128, glyph.data(), glyph.size());
        platform::attachSpiTarget("/dev/spidev32766.0", chip);

        ram_para_apply_defaults(model.ram_para);
        model.ram_para_shadow = model.ram_para;
        ZuvRamPara::p_zuvrampara_config = &model;
        requests.audio_req = 0;
        g_source_requests = &requests;
        mgr = new c331_manage();
        c331_manage::p_c331_manage = mgr;
        for (int i = 0; i < 20 && mgr->setupState() < 8; ++i)
            mgr->setupPass();
        if (mgr->setupState() != 8)
            file_fuzz::fail("the scaler did not come up");
        model.ram_para_shadow = model.ram_para;
    }

    // The caption switch turned on with `content` as the menu file.
    void show(const uint8_t *content, size_t size)
    {
        if (!file_fuzz::writeFile(QString::fromLatin1(c331_osd_menu::kMenuFile), content, size))
            file_fuzz::fail("menu file not written");
        {
            ParaHandoff hand;
            model.ram_para.setU16(RamPara::OSD_ENABLE, 1);
            model.ram_para_shadow.setU16(RamPara::OSD_ENABLE, 0);
            ParaHandoff::changed() = 1;
        }
        mgr->c331managerdeal(nullptr);
        model.ram_para_shadow = model.ram_para;
        chip->clearLog();
    }
};

World &world() { return file_fuzz::worldOf<World>("osd_menu_fuzz"); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    w.show(reinterpret_cast<const uint8_t *>(kBaseline), sizeof kBaseline - 1);
    w.show(data, size);
    const c331_osd::Params &p = w.mgr->osd().params();
    if (p.g_unicode_line < 0 || p.g_unicode_line > c331_osd::kLines)
        file_fuzz::fail("more lines laid out than the engine holds");
    for (int i = 0; i < c331_osd::kLines; ++i)
        if (p.osd_line_char_count[i] < 0 || p.osd_line_char_count[i] > c331_osd::kLineChars)
            file_fuzz::fail("a line longer than the engine holds");
    return 0;
}
