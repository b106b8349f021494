// Fuzz target of the cloud link's receive side: chunks as TCP hands them to
// the client thread go through the "JXOC" frame joiner, and every frame it
// completes is handled as the thread does (copied into the request buffer,
// the JSON command run, the answer written over it). An answer must be one
// whole, valid frame that fits the buffer, and the joiner never keeps a
// whole frame's worth of bytes. A fresh joiner per input.
//
// Input layout: operations, each one byte followed by its fields:
//   op % 4 == 0  raw bytes: a count byte (n + 1), then n + 1 bytes;
//   op % 4 == 1  a frame: u16 command word, u16 body length (mod 4096) and
//                the body; magic, lengths, CRC and check byte are filled in;
//   op % 4 == 2  the same frame with one byte of it flipped (u16 position);
//   op % 4 == 3  the end of a chunk.
#include "fuzz_support.h"

#include "cloud/cloud_frame_joiner.h"
#include "cloud/message_deal_cloud_4g.h"
#include "cloud/protocol_phy_cloud_4g.h"
#include "core/global.h"
#include "core/utils.h"

namespace {

struct World {
    std::vector<uint8_t> pending = std::vector<uint8_t>(message_deal_cloud_4g::FRAME_CAPACITY);
    message_deal_cloud_4g handler;
    World()
    {
        fuzz::processRoot("cloud_fuzz");
        fuzz::controllerModel();
        handler.holdPrinting(true);
    }
};

World &world()
{
    static World *w = new World;
    return *w;
}

// A valid frame around `body` (identity bytes from the input's body).
std::vector<uint8_t> frame(uint16_t command, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> f(protocol_phy_cloud_4g::HEADER_SIZE, 0);
    std::memcpy(f.data(), "JXOC", 4);
    f[4] = 27;
    f[5] = 1;
    f[20] = uint8_t(body.size());
    f[21] = uint8_t(body.size() >> 8);
    f[22] = uint8_t(command);
    f[23] = uint8_t(command >> 8);
    const uint16_t crc = Utils::calcCRC16(body.data(), uint32_t(body.size()));
    f[24] = uint8_t(crc);
    f[25] = uint8_t(crc >> 8);
    f[26] = Utils::BCC(f.data(), 26);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

std::vector<std::vector<uint8_t>> chunks(fuzz::Input &in)
{
    std::vector<std::vector<uint8_t>> out(1);
    while (!in.empty()) {
        const uint8_t op = in.byte();
        std::vector<uint8_t> add;
        if (op % 4 == 0) {
            add = in.bytes(size_t(in.byte()) + 1);
        } else if (op % 4 == 3) {
            out.emplace_back();
        } else {
            const uint16_t command = in.u16();
            const size_t length = in.u16() % 4096;
            add = frame(command, in.bytes(length));
            if (op % 4 == 2)
                add[in.u16() % add.size()] ^= uint8_t(1 + in.byte() % 255);
        }
        out.back().insert(out.back().end(), add.begin(), add.end());
    }
    return out;
}

int fuzzOne(const uint8_t *data, size_t size)
{
    World &w = world();
    fuzz::Input in(data, size);
    protocol_phy_cloud_4g phy;
    CloudFrameJoiner joiner(phy);
    for (const auto &chunk : chunks(in)) {
        joiner.push(chunk.data(), uint32_t(chunk.size()), [&](const uint8_t *f, uint32_t length) {
            if (length > CloudFrameJoiner::CAPACITY)
                std::abort();
            std::copy(f, f + length, w.pending.begin());
            const uint32_t reply = w.handler.event_cloud_4g(w.pending.data(), length);
            w.handler.flushPrinted();
            if (reply == 0)
                return;
            // The answer is one whole frame the peer's decoder takes.
            protocol_phy_cloud_4g check;
            if (reply > CloudFrameJoiner::CAPACITY || check.data_from_cloud_4g(w.pending.data(), reply) != 2)
                std::abort();
        });
        if (joiner.buffered() >= CloudFrameJoiner::CAPACITY)
            std::abort();
    }
    g_app_reset_flag = 0;
    fuzz::forgetCommands();
    return 0;
}

} // namespace

// The set-up is made before the first input, outside its time limit.
extern const fuzz::Target cloudTarget{"cloud_fuzz", [] { world(); }, &fuzzOne};
