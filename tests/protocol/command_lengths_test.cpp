// Every command's fixed fields: a request that ends one byte before its last
// fixed field gets the command's refusal and changes nothing; the same
// request with that byte is carried out. Codes without a command answer
// nothing.
#include "protocol_fixture.h"

#include "protocol/cloud_file_commands.h"
#include "protocol/zuv_file_deal.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// What a request may change: the parameter model, the network and identity
// globals, the reboot request, the hand-off and the command journal.
struct Snapshot {
    std::vector<uint8_t> block;
    std::vector<uint8_t> registers;
    std::vector<uint8_t> modeSlots;
    std::vector<QString> texts;
    std::vector<uint32_t> numbers;
    std::vector<std::string> journal;
    std::vector<uint8_t> mirror4g;

    bool operator==(const Snapshot &o) const
    {
        return block == o.block && registers == o.registers && modeSlots == o.modeSlots && texts == o.texts &&
               numbers == o.numbers && journal == o.journal && mirror4g == o.mirror4g;
    }
};

struct LengthCase {
    const char *name;
    Bytes request;       // the request ending with its last fixed field
    Bytes refusal;       // the answer when that last byte is missing
    Bytes answer;        // the answer to the whole request (its first bytes)
    uint32_t answerSize; // N of the whole request
};

class CommandLengthsTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        g_str_barcode = QStringLiteral("AB");
        // No transfer open; this dispatcher made the last starts.
        g_zuv_file_deal_para.clear();
        CloudFileCommands::clear();
        g_zuv_file_deal_para.owner = &deal;
        g_zuv_file_deal_para.downloadOwner = &deal;
    }
    void TearDown() override
    {
        g_zuv_file_deal_para.clear();
        CloudFileCommands::clear();
        ProtocolFixture::TearDown();
    }

    Snapshot snapshot() const
    {
        Snapshot s;
        s.block.assign(model->ram_para.bytes, model->ram_para.bytes + RamPara::BLOCK_SIZE);
        for (const auto &r : model->ram_reg)
            s.registers.push_back(r.load());
        for (const auto &slot : model->user_mode)
            s.modeSlots.insert(s.modeSlots.end(), std::begin(slot.bytes), std::end(slot.bytes));
        s.texts = {g_str_ip.get(), g_srt_mask.get(), g_str_gateway.get(), g_str_mac.get(), g_str_barcode.get()};
        s.numbers = {g_lcd_lang_valid.load(), g_language.load(),   g_app_reset_flag.load(),
                     g_port.load(),           g_int_tcp_port.load(), ParaHandoff::changed().load()};
        s.journal = platform::CommandRunner::journal();
        const auto mirror = g_4G_RAM.snapshot();
        s.mirror4g.assign(mirror.begin(), mirror.end());
        return s;
    }

    static std::vector<LengthCase> cases()
    {
        // The barcode "AB" read back: status, sub-command, length + 2, text.
        const Bytes barcode{0, 31, 4, 0, 'A', 'B'};
        return {
            // 0x60: address 10-13, length 14-15, two unread bytes; data from 18.
            {"0x60 write", ramRequest(0x60, 0x000800, 0), {1}, {0}, 1},
            // 0x61: address 10-13, length 14-15.
            {"0x61 read", withPayload(0x61, {0x00, 0x00, 0x60, 0x00, 6, 0}), {1, 0}, {0, 6, 3, 9, 9, 8, 8}, 7},
            // 0x87: seven BCD bytes 10-16.
            {"0x87 clock", withPayload(0x87, {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x00}), {1}, {0}, 1},
            // 0xA0: register 10, mask 11, unread 12, value 13 (register 160 keeps value & mask).
            {"0xA0 write register", withPayload(0xA0, {160, 0xFF, 0, 0x05}), {1}, {0}, 1},
            // 0xA1: register 10 (register 4 answers the request's byte 11, absent here).
            {"0xA1 read register", withPayload(0xA1, {4}), {1}, {0, 0}, 2},
            // 0xA2 and 0xA4: the sub-command in byte 10; without it no answer.
            {"0xA2 group", withPayload(0xA2, {31}), {}, barcode, 6},
            {"0xA4 group", withPayload(0xA4, {3}), {}, {0, 3, 22}, 25},
            // 0xA2 sub 30: data length 11-12 (2: no text, malformed).
            {"0xA2 30 set barcode", withPayload(0xA2, {30, 2, 0}), {5, 30}, {5, 30}, 2},
            {"0xA2 31 read barcode", withPayload(0xA2, {31}), {}, barcode, 6},
            // 0xA2 sub 32: length 11-12 (36), marker 13-14, kind 15, mask 16-17.
            {"0xA2 32 languages", withPayload(0xA2, {32, 36, 0, 0xAA, 0x55, 0, 0x0F, 0x00}), {5, 0x20}, {0, 0x20}, 2},
            // 0xA4 sub 0: MAC address 13-18.
            {"0xA4 0 MAC", withPayload(0xA4, {0, 0, 0, 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), {1}, {0, 0}, 2},
            // 0xA4 sub 1: address 14-17, mask 18-21, gateway 22-25, port 26-27.
            {"0xA4 1 IP",
             withPayload(0xA4, {1, 0, 0, 0, 10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1, 0x8D, 0x13}),
             {1},
             {0},
             1},
            {"0xA4 3 search", withPayload(0xA4, {3}), {}, {0, 3, 22}, 25},
            {"0xA4 16 device info", withPayload(0xA4, {16}), {}, {0, 0x10, 0x8D, 1, 1, 0x52, 0x76, 0x27, 0x0B, 1, 2}, 233},
            // 0xB0: marker 0x31 in 10, unread 11, items from 12 (an item needs
            // three bytes: none is complete here).
            {"0xB0 single parameters", withPayload(0xB0, {0x31, 0, 6, 50}), {1}, {0, 0x31}, 2},
            // 0x70: address 10-13, unit 14, count 15 (the input chip's flash: accepted).
            {"0x70 erase", withPayload(0x70, {0, 0, 0, 8, 1, 1}), {1}, {0}, 1},
            // 0x71: address 10-13, length 14-15, two unread bytes; data from 18.
            {"0x71 program", withPayload(0x71, {0x10, 0, 0, 8, 0, 0, 0, 0}), {1}, {0}, 1},
            // 0x72: address 10-13, length 14-15.
            {"0x72 read", withPayload(0x72, {0x10, 0, 0, 8, 2, 0}), {1}, {0, 0, 0}, 3},
            // 0x82 and 0x84 take the header alone.
            {"0x82 version", header(0x82), {}, {0, 0, 0x08, 0x52, 0x76, 0x0B, 0x01, 0x30, 0x03, 0x26, 0x02}, 17},
            {"0x84 reload", header(0x84), {}, {0}, 1},
            // 0x8E: byte 10 = 1.
            {"0x8E module", withPayload(0x8E, {1}), {1}, {0, 1}, 60},
            {"0x8F check", header(0x8F), {}, {1, 2, 0}, 3},
            // 0xC0 and 0xC1: the sub-command in byte 10; without it no answer.
            {"0xC0 group", withPayload(0xC0, {9}), {}, {0, 6}, 2},
            {"0xC1 group", withPayload(0xC1, {1}), {}, {2, 1}, 2},
            // 0xC0 sub 1: tag 13-16, check 17, length 18-21.
            {"0xC0 1 start", withPayload(0xC0, {1, 0, 0, 'J', 'X', 'F', 'R', 13, 4, 0, 0, 0}), {1, 1}, {0, 1, 0}, 3},
            // sub 2: offset 15-18, length 19-22.
            {"0xC0 2 block", withPayload(0xC0, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {1, 2}, {0, 2}, 2},
            // sub 3: digest 15-30 (of nothing).
            {"0xC0 3 end",
             withPayload(0xC0, {3, 0, 0, 0, 0, 0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98,
                                0xec, 0xf8, 0x42, 0x7e}),
             {1, 3},
             {0, 3, 0},
             3},
            // sub 4: tag 13-16 (nothing stored).
            {"0xC0 4 read start", withPayload(0xC0, {4, 0, 0, 'A', 'L', 'I', 'S'}), {1, 4}, {0, 4, 0, 0, 0, 0, 0}, 7},
            // sub 5: offset 15-18, length 19-22 (no file open).
            {"0xC0 5 read block", withPayload(0xC0, {5, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}), {1, 5}, {0, 5, 0}, 3},
            // sub 7: name length 13-14 (an empty name is refused).
            {"0xC0 7 defined start", withPayload(0xC0, {7, 0, 0, 0, 0}), {1, 7}, {1, 7, 2}, 3},
            // sub 8: the name from 15 (its length 0 in header bytes 4-5), then the type.
            {"0xC0 8 defined read", withPayload(0xC0, {8, 0, 0, 0, 0}), {1, 8}, {1, 8, 0, 0, 0, 0, 0}, 7},
            // 0xC1 sub 2: input 11-12.
            {"0xC1 2 read", withPayload(0xC1, {2, 4, 0}), {1, 2}, {0, 2, 4, 0, 0, 0, 0, 0}, 8},
            // 0xC5: id 10-11, offset 12-15, length 16-17.
            {"0xC5 send data", withPayload(0xC5, {0, 0, 0, 0, 0, 0, 0, 0}), {1}, {0, 200, 0, 0, 0}, 5},
            // 0xC6 and 0xCA: id 10-11, length 12-15; 0xC7 and 0xCB: id 10-11.
            {"0xC6 send end", withPayload(0xC6, {0, 0, 0, 0, 0, 0}), {1}, {0, 200, 0, 0, 0}, 5},
            {"0xC7 send cancel", withPayload(0xC7, {0, 0}), {1}, {0, 200, 0, 0, 0}, 5},
            // 0xC8: name 10-13.
            {"0xC8 receive", withPayload(0xC8, {'F', '0', '0', '3'}), {1}, {1, 78, 1, 0, 0, 0, 0, 0, 0}, 9},
            // 0xC9: id 10-11, offset 12-15.
            {"0xC9 receive data", withPayload(0xC9, {0, 0, 0, 0, 0, 0}), {1}, {0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 11},
            {"0xCA receive end", withPayload(0xCA, {0, 0, 0, 0, 0, 0}), {1}, {0, 200, 0, 0, 0}, 5},
            {"0xCB receive cancel", withPayload(0xCB, {0, 0}), {1}, {0, 200, 0, 0, 0}, 5},
            // 0xCC: name 10-13, length 14-17, mode 18.
            {"0xCC send", withPayload(0xCC, {'F', '0', '0', '3', 10, 0, 0, 0, 1}), {1}, {1, 64, 1, 0, 0}, 5},
        };
    }
};

TEST_F(CommandLengthsTest, RequestOneByteShortIsRefusedAndChangesNothing)
{
    for (const LengthCase &c : cases()) {
        SCOPED_TRACE(c.name);
        Bytes shortRequest = c.request;
        shortRequest.pop_back();
        const Snapshot before = snapshot();
        Bytes answer;
        const uint32_t n = run(shortRequest, &answer);
        EXPECT_EQ(answer, c.refusal);
        EXPECT_EQ(n, uint32_t(c.refusal.size()));
        EXPECT_TRUE(snapshot() == before) << "a refused request changed the state";
        // Nothing beyond the answer was written.
        EXPECT_TRUE(std::all_of(buffer.begin() + 10 + std::max<size_t>(n, shortRequest.size() - 10),
                                buffer.begin() + 64, [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(CommandLengthsTest, RequestWithItsLastFixedFieldIsCarriedOut)
{
    for (const LengthCase &c : cases()) {
        SCOPED_TRACE(c.name);
        Bytes answer;
        const uint32_t n = run(c.request, &answer);
        ASSERT_EQ(n, c.answerSize);
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + std::min(answer.size(), c.answer.size())), c.answer);
    }
}

TEST_F(CommandLengthsTest, WholeRequestsTakeEffect)
{
    // The effects the cases above carry out, so a dispatcher that answered
    // without running the handler would be seen.
    run(withPayload(0xA0, {160, 0xFF, 0, 0x05}));
    EXPECT_EQ(model->ram_reg[32].load(), 0x05);
    run(withPayload(0x87, {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x00}));
    EXPECT_TRUE(journalHas("date \"2024-3-5 9:7:0\""));
    run(withPayload(0xA2, {32, 36, 0, 0xAA, 0x55, 0, 0x0F, 0x00}));
    EXPECT_EQ(g_lcd_lang_valid.load(), 0x1000Fu);
    run(withPayload(0xA4, {0, 0, 0, 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
    EXPECT_EQ(g_str_mac, QStringLiteral("00:1a:2b:3c:4d:5e"));
    run(withPayload(0xA4, {1, 0, 0, 0, 10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1, 0x8D, 0x13}));
    EXPECT_EQ(g_str_ip, QStringLiteral("10.1.2.3"));
    // One byte more completes the 0xB0 item: brightness 50.
    run(withPayload(0xB0, {0x31, 0, 6, 50, 0}));
    EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), 50);
}

TEST_F(CommandLengthsTest, CodesWithoutACommandAnswerNothing)
{
    const std::set<uint8_t> commands{0x60, 0x61, 0x70, 0x71, 0x72, 0x81, 0x82, 0x83, 0x84, 0x87, 0x8E, 0x8F,
                                     0xA0, 0xA1, 0xA2, 0xA4, 0xB0, 0xC0, 0xC1, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
                                     0xCA, 0xCB, 0xCC};
    Bytes payload(40, 0x01);
    for (int code = 0; code < 256; ++code) {
        if (commands.count(uint8_t(code)))
            continue;
        const Bytes request = withPayload(uint8_t(code), payload);
        EXPECT_EQ(run(request), 0u) << std::hex << code;
        EXPECT_TRUE(std::equal(request.begin(), request.end(), buffer.begin())) << std::hex << code;
    }
    const std::set<uint8_t> identity{30, 31, 32}, network{0, 1, 3, 16}, files{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        edid{1, 2};
    for (int sub = 0; sub < 256; ++sub) {
        Bytes p(40, 0x01);
        p[0] = uint8_t(sub);
        if (!identity.count(uint8_t(sub))) {
            EXPECT_EQ(run(withPayload(0xA2, p)), 0u) << "0xA2 sub " << sub;
        }
        if (!network.count(uint8_t(sub))) {
            EXPECT_EQ(run(withPayload(0xA4, p)), 0u) << "0xA4 sub " << sub;
        }
        if (!files.count(uint8_t(sub))) {
            EXPECT_EQ(run(withPayload(0xC0, p)), 0u) << "0xC0 sub " << sub;
        }
        if (!edid.count(uint8_t(sub))) {
            EXPECT_EQ(run(withPayload(0xC1, p)), 0u) << "0xC1 sub " << sub;
        }
    }
}

} // namespace
