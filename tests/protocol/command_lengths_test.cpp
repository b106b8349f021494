// Every command's fixed fields: a request that ends one byte before its last
// fixed field gets the command's refusal and changes nothing; the same
// request with that byte is carried out. Codes without a command answer
// nothing.
#include "protocol_fixture.h"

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
    const std::set<uint8_t> commands{0x60, 0x61, 0x87, 0xA0, 0xA1, 0xA2, 0xA4, 0xB0};
    Bytes payload(40, 0x01);
    for (int code = 0; code < 256; ++code) {
        if (commands.count(uint8_t(code)))
            continue;
        const Bytes request = withPayload(uint8_t(code), payload);
        EXPECT_EQ(run(request), 0u) << std::hex << code;
        EXPECT_TRUE(std::equal(request.begin(), request.end(), buffer.begin())) << std::hex << code;
    }
    const std::set<uint8_t> identity{30, 31, 32}, network{0, 1, 3, 16};
    for (int sub = 0; sub < 256; ++sub) {
        Bytes p(40, 0x01);
        p[0] = uint8_t(sub);
        if (!identity.count(uint8_t(sub))) {
            EXPECT_EQ(run(withPayload(0xA2, p)), 0u) << "0xA2 sub " << sub;
        }
        if (!network.count(uint8_t(sub))) {
            EXPECT_EQ(run(withPayload(0xA4, p)), 0u) << "0xA4 sub " << sub;
        }
    }
}

} // namespace
