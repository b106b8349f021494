#pragma once
// Writers of the receiving-card data files the FPGA engine replays, for
// tests: a scan file (one operation list) and a packed recovery file
// (screen, XY and smart-debugging blocks). All numbers little-endian.
//
// Scan file: 16-byte head, u16 operation count at 16, 2 spare, 18-byte
// operation records from 20, then the operations' data (a record's data
// offset counts from 16).
//
// Packed file: byte 3 the entry count, 12-byte entries from 4 (type, 3
// spare, u32 length, u32 offset); then the screen block (32-byte head with
// the screen count at 20, 52-byte screen records: u32 config id at 0, the
// smart-debugging area's offset/length at 36/40 and the XY area's at 44/48),
// the XY block (16-byte head, per screen: u16 net count, 2 spare, 12-byte net
// records [u16 port, u16 cards, u32 card-area offset from the screen area,
// u32 length], the card areas: per card u16 operation count, 2 spare, the
// records, then the data, offsets counted from the card area) and the
// smart-debugging block (per screen: u16 count, 2 spare, records, data,
// offsets counted from the screen's area).
#include <cstdint>
#include <string>
#include <vector>

namespace card_files {

struct Operation {
    uint8_t type = 1;   // 1 write, 2 save, 3 activate, 5 reconfigure, 6 pause, 7 search, 16 user
    uint8_t target = 1; // 1 RAM, 2 registers
    uint32_t address = 0;
    uint32_t timeoutMs = 100;
    std::vector<uint8_t> data;
};

struct Net {
    uint16_t port = 0;
    // One operation list per card, in card order.
    std::vector<std::vector<Operation>> cards;
    // The card count the net record states (-1: the number of lists).
    int statedCards = -1;
};

struct Screen {
    uint32_t configId = 0;
    std::vector<Net> nets;
    // Smart-debugging operations of the screen (none: no area).
    std::vector<Operation> smartDebug;
};

// Where the parts of a packed file went (absolute file offsets).
struct Packed {
    std::vector<uint8_t> bytes;
    uint32_t screenBase = 0;
    uint32_t xyBase = 0;
    uint32_t debugBase = 0;
    // [screen][net] start of the net's card area.
    std::vector<std::vector<uint32_t>> cardArea;
};

inline void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// An 18-byte operation record at `at` whose data lies at `dataOffset`.
inline void putRecord(std::vector<uint8_t> &b, size_t at, const Operation &op, uint32_t dataOffset)
{
    put32(b, at, dataOffset);
    put32(b, at + 4, uint32_t(op.data.size()));
    put32(b, at + 8, op.address);
    put32(b, at + 12, op.timeoutMs);
    b[at + 16] = op.type;
    b[at + 17] = op.target;
}

// An operation list at the end of `b`: u16 count, 2 spare, records, data.
// Data offsets count from `origin`.
inline void appendOperations(std::vector<uint8_t> &b, const std::vector<Operation> &ops, size_t origin)
{
    const size_t head = b.size();
    b.resize(head + 4 + 18 * ops.size(), 0);
    put16(b, head, uint32_t(ops.size()));
    for (size_t i = 0; i < ops.size(); ++i) {
        putRecord(b, head + 4 + 18 * i, ops[i], uint32_t(b.size() - origin));
        b.insert(b.end(), ops[i].data.begin(), ops[i].data.end());
    }
}

inline std::vector<uint8_t> scanFile(const std::vector<Operation> &ops)
{
    std::vector<uint8_t> b(16, 0xA5);
    appendOperations(b, ops, 16);
    return b;
}

// A net's card area: card records one behind the other, then each card's
// data (offsets count from the area).
inline std::vector<uint8_t> cardArea(const Net &net)
{
    std::vector<uint8_t> records;
    std::vector<uint8_t> data;
    size_t recordBytes = 0;
    for (const auto &card : net.cards)
        recordBytes += 4 + 18 * card.size();
    for (const auto &card : net.cards) {
        const size_t head = records.size();
        records.resize(head + 4 + 18 * card.size(), 0);
        put16(records, head, uint32_t(card.size()));
        for (size_t i = 0; i < card.size(); ++i) {
            putRecord(records, head + 4 + 18 * i, card[i], uint32_t(recordBytes + data.size()));
            data.insert(data.end(), card[i].data.begin(), card[i].data.end());
        }
    }
    records.insert(records.end(), data.begin(), data.end());
    return records;
}

inline Packed packedFile(const std::vector<Screen> &screens)
{
    bool debug = false;
    for (const Screen &s : screens)
        debug = debug || !s.smartDebug.empty();
    const uint32_t entries = debug ? 3 : 2;
    Packed p;
    std::vector<uint8_t> &b = p.bytes;
    b.assign(4 + 12 * entries, 0);
    b[3] = uint8_t(entries);

    p.screenBase = uint32_t(b.size());
    b.resize(b.size() + 32 + 52 * screens.size(), 0);
    b[p.screenBase + 20] = uint8_t(screens.size());

    p.xyBase = uint32_t(b.size());
    b.resize(b.size() + 16, 0x5A);
    for (size_t s = 0; s < screens.size(); ++s) {
        const Screen &screen = screens[s];
        const size_t area = b.size();
        const size_t rec = p.screenBase + 32 + 52 * s;
        put32(b, rec, screen.configId);
        put32(b, rec + 44, uint32_t(area - p.xyBase));
        b.resize(area + 4 + 12 * screen.nets.size(), 0);
        put16(b, area, uint32_t(screen.nets.size()));
        p.cardArea.emplace_back();
        for (size_t j = 0; j < screen.nets.size(); ++j) {
            const Net &net = screen.nets[j];
            const size_t n = area + 4 + 12 * j;
            const std::vector<uint8_t> cards = cardArea(net);
            put16(b, n, net.port);
            put16(b, n + 2, uint32_t(net.statedCards >= 0 ? net.statedCards : int(net.cards.size())));
            put32(b, n + 4, uint32_t(b.size() - area));
            put32(b, n + 8, uint32_t(cards.size()));
            p.cardArea.back().push_back(uint32_t(b.size()));
            b.insert(b.end(), cards.begin(), cards.end());
        }
        put32(b, rec + 48, uint32_t(b.size() - area));
    }
    const uint32_t xyLength = uint32_t(b.size() - p.xyBase);

    if (debug) {
        p.debugBase = uint32_t(b.size());
        b.resize(b.size() + 16, 0);
        for (size_t s = 0; s < screens.size(); ++s) {
            if (screens[s].smartDebug.empty())
                continue;
            const size_t area = b.size();
            appendOperations(b, screens[s].smartDebug, area);
            const size_t rec = p.screenBase + 32 + 52 * s;
            put32(b, rec + 36, uint32_t(area - p.debugBase));
            put32(b, rec + 40, uint32_t(b.size() - area));
        }
    }

    const uint32_t blocks[3][3] = {{10, uint32_t(32 + 52 * screens.size()), p.screenBase},
                                   {11, xyLength, p.xyBase},
                                   {12, uint32_t(b.size() - p.debugBase), p.debugBase}};
    for (uint32_t e = 0; e < entries; ++e) {
        b[4 + 12 * e] = uint8_t(blocks[e][0]);
        put32(b, 4 + 12 * e + 4, blocks[e][1]);
        put32(b, 4 + 12 * e + 8, blocks[e][2]);
    }
    return p;
}

// Data bytes 0, 1, 2, ... (mod 251) offset by `seed`: every packet's piece
// differs from its neighbours'.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed = 0)
{
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = uint8_t((i + seed) % 251);
    return d;
}

} // namespace card_files
