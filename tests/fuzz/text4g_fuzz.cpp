// Fuzz target of the 4G text commands (control command 0xC4, sub-commands
// 0-13: the cloud settings, the CA file upload, the fixed download answers).
// The input is a sequence of requests that go through a dispatcher of the 4G
// link, one after the other, so an upload's start, pieces and end can meet.
// Every answer must have the text commands' layout: status 0, the
// sub-command, at most 512 characters of text and a 0 after them; a
// sub-command of 14 or more gets status 5 alone. Before each input the
// upload, the cloud record and the cloud settings files are back to none.
//
// Input layout: per request a sub-command byte, a u16 text length (mod 4096)
// and the text.
#include "fuzz_support.h"

#include "cloud/ca_upload.h"
#include "cloud/message_deal_4g.h"
#include "core/config_engine.h"
#include "core/global.h"
#include "protocol/message_deal.h"

namespace {

struct World {
    std::vector<uint8_t> frame = std::vector<uint8_t>(message_deal::FRAME_CAPACITY);
    World()
    {
        fuzz::processRoot("text4g_fuzz");
        ConfigEngine::pInstance();
        message_deal::text_command_set = &message_deal_4g::create;
    }
};

World &world()
{
    static World *w = new World;
    return *w;
}

void startOver()
{
    CaUpload::instance().reset();
    g_4G_property.clear();
    g_str_barcode.set(QString());
    fuzz::removeFiles({"/data/configs/cloud_barcode", "/data/configs/cloud_setinfo", "/data/configs/cloud_cafile"});
    fuzz::forgetCommands();
}

// The answer's layout.
void check(const uint8_t *answer, uint32_t n, uint8_t sub)
{
    if (sub >= 14) {
        if (n != 2 || answer[0] != 5)
            std::abort();
        return;
    }
    if (n < 3 || n > message_deal_4g::REPLY_LIMIT + 3 || answer[0] != 0 || answer[1] != sub || answer[n - 1] != 0)
        std::abort();
}

int fuzzOne(const uint8_t *data, size_t size)
{
    World &w = world();
    startOver();
    fuzz::Input in(data, size);
    message_deal deal;
    while (!in.empty()) {
        const uint8_t sub = in.byte();
        const std::vector<uint8_t> text = in.bytes(in.u16() % 4096);
        // Addressed to the controller, command 0xC4, the sub-command, the text.
        const uint8_t head[11] = {0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0xC4, sub};
        std::copy(head, head + 11, w.frame.begin());
        std::copy(text.begin(), text.end(), w.frame.begin() + 11);
        const uint32_t n = deal.message_group_deal(w.frame.data(), uint32_t(11 + text.size()), message_deal::Link4G);
        check(w.frame.data() + 10, n, sub);
    }
    startOver();
    return 0;
}

} // namespace

// The set-up is made before the first input, outside its time limit.
extern const fuzz::Target text4gTarget{"text4g_fuzz", [] { world(); }, &fuzzOne};
