// Writes seed files of the fuzz targets from the inputs the unit tests use:
// card_file_seeds (first byte 0 scan file, 1 recovery file),
// usb_upgrade_seeds (packages), osd_menu_seeds (menu files) and cec_seeds
// (the frames of the CEC tests in the CEC target's layout). Kept small so a
// short run gets through them at once.
//
//   clang++ -std=c++17 -I tests/support tests/fuzz/make_seeds.cpp -o /tmp/make_seeds
//   /tmp/make_seeds tests/fuzz
#include "card_files.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using card_files::Operation;

// Folder prefix for every file that save writes; it stays empty until main sets it from the
// command line, so each seed writer must run after that.
std::string g_dir;

void save(const std::string &folder, const std::string &name, const Bytes &bytes)
{
    // The subfolder must already exist, because ofstream creates no directories; an existing seed
    // of the same name is overwritten because of trunc.
    std::ofstream out(g_dir + "/" + folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Checked after the write, so a failed open and a failed write both give the same message; the
    // program goes on and still exits 0.
    if (!out)
        std::fprintf(stderr, "could not write %s/%s\n", folder.c_str(), name.c_str());
}

void save(const std::string &folder, const std::string &name, const std::string &text)
{
    // The text is written byte for byte with no terminating zero, so the JSON seeds hold exactly
    // the characters built.
    save(folder, name, Bytes(text.begin(), text.end()));
}

// --- receiving-card files --------------------------------------------------------

Operation ram(uint32_t address, size_t bytes, uint8_t seed, uint32_t timeoutMs = 100)
{
    // Sets only address, timeout and data; the data is card_files::pattern of the given length
    // from the seed, and all other fields keep Operation's defaults.
    Operation o;
    o.address = address;
    o.timeoutMs = timeoutMs;
    o.data = card_files::pattern(bytes, seed);
    return o;
}

// Target 2 with a fixed five-byte payload; the scan and recovery seeds reuse it for their register
// writes.
Operation registers()
{
    Operation o;
    o.target = 2;
    o.data = {0x10, 0x00, 2, 0xAB, 0xCD};
    return o;
}

// An operation with a type and a timeout but no data, so the scan seed covers kinds that carry no
// payload.
Operation plain(uint8_t type, uint32_t timeoutMs = 10)
{
    Operation o;
    o.type = type;
    o.timeoutMs = timeoutMs;
    return o;
}

// The kind byte goes before the file: 0 makes the card target read a scan file and 1 a recovery
// file.
void cardSeed(const std::string &name, uint8_t kind, const Bytes &file)
{
    Bytes b{kind};
    b.insert(b.end(), file.begin(), file.end());
    save("card_file_seeds", name, b);
}

void cardSeeds()
{
    cardSeed("scan_two_packets", 0, card_files::scanFile({ram(0x100, 1200, 5)}));
    cardSeed("scan_every_kind", 0,
             card_files::scanFile({ram(0x200, 30, 1), registers(), plain(6), plain(2), plain(3), plain(5), plain(7),
                                   plain(16)}));

    // One screen: net 0 on port 0 with 4 cards, net 1 on port 3 with 12;
    // card 2 of the second net holds a RAM write, a register write and a
    // second RAM write.
    card_files::Net first;
    first.port = 0;
    first.cards.resize(4);
    card_files::Net second;
    second.port = 3;
    second.cards.resize(12);
    // Card 1 also gets a 10-byte RAM write; cards 3 to 11 stay empty, and so do all four cards of
    // net 0.
    second.cards[1] = {ram(0x2000, 10, 1)};
    second.cards[2] = {ram(0x1000, 250, 7), registers(), ram(0x8000, 200, 3)};
    card_files::Screen screen;
    screen.configId = 0x12345678;
    screen.nets = {first, second};
    cardSeed("recovery_two_nets", 1, card_files::packedFile({screen}).bytes);

    // The same screen is reused, so this seed repeats both nets and adds the smart-debug
    // operations.
    screen.smartDebug = {ram(0x300, 20, 2), registers()};
    cardSeed("recovery_smart_debug", 1, card_files::packedFile({screen}).bytes);

    card_files::Net three;
    three.port = 5;
    // The middle card is empty, so the recovery parser meets an empty card between two full ones.
    three.cards = {{ram(0x10, 3, 1), ram(0x20, 4, 2)}, {}, {ram(0x30, 1, 3), ram(0x40, 7, 4), ram(0x50, 2, 5)}};
    card_files::Screen other;
    other.configId = 0x11223344;
    other.nets = {three};
    // The first screen still carries the smart-debug list from above, so the order of these
    // assignments matters.
    cardSeed("recovery_two_screens", 1, card_files::packedFile({screen, other}).bytes);
}

// --- USB upgrade packages ---------------------------------------------------------

struct Child {
    uint8_t type;
    Bytes data;
    uint8_t version[6];
};

// Header (publish byte 2, controller u16 at 18, child count u16 at 47), the
// 21-byte child entries (type, u32 length, u32 offset, six version bytes),
// then the children's data.
Bytes package(uint8_t publish, uint16_t controller, const std::vector<Child> &children)
{
    // A zero-filled 49-byte header plus one 21-byte entry per child; the children's data is
    // appended after this table.
    Bytes b(49 + 21 * children.size(), 0);
    b[0] = 1;
    b[2] = publish;
    card_files::put16(b, 18, controller);
    card_files::put16(b, 47, uint32_t(children.size()));
    for (size_t k = 0; k < children.size(); ++k) {
        const size_t e = 49 + 21 * k;
        b[e] = children[k].type;
        card_files::put32(b, e + 1, uint32_t(children[k].data.size()));
        // The offset is the buffer's size before this child's data is appended. It equals the
        // running end of the data. Example: release_both_fpgas has a 91-byte header and table and
        // children of 964 and 764 bytes, so their offsets are 91 and 1055.
        card_files::put32(b, e + 5, uint32_t(b.size()));
        // The font children pass {} as the version, so their six version bytes are zero.
        std::copy(children[k].version, children[k].version + 6, b.begin() + long(e + 9));
        b.insert(b.end(), children[k].data.begin(), children[k].data.end());
    }
    return b;
}

// 64-byte sub-header with the bitstream length at 31, then the bitstream.
Bytes bitstream(size_t n, uint8_t seed)
{
    Bytes d(64, 0);
    // The length field counts only the bitstream, not the 64-byte sub-header. For example,
    // bitstream(2000, 1) gives 2064 bytes with 2000 at offset 31.
    card_files::put32(d, 31, uint32_t(n));
    const Bytes bits = card_files::pattern(n, seed);
    d.insert(d.end(), bits.begin(), bits.end());
    return d;
}

// 35-byte font header (encoding at 5, size code at 18), then the font.
Bytes font(uint8_t encoding, uint8_t size, size_t bytes)
{
    // The whole font, header included, is pattern fill; only the encoding and size bytes are set
    // afterwards.
    Bytes d = card_files::pattern(35 + bytes, 3);
    d[5] = encoding;
    d[18] = size;
    return d;
}

void upgradeSeeds()
{
    // Every package names controller 0x7652. The publish byte is 0 or 128, and only the 128
    // packages hold more than one kind of child.
    save("usb_upgrade_seeds", "bitstream_fpga0", package(0, 0x7652, {{7, bitstream(2000, 1), {0x26, 1, 2, 0, 0, 1}}}));
    save("usb_upgrade_seeds", "release_both_fpgas",
         package(128, 0x7652, {{7, bitstream(900, 2), {0x26, 4, 5, 0, 0, 2}}, {8, bitstream(700, 3), {0x26, 4, 5, 0, 0, 2}}}));
    save("usb_upgrade_seeds", "fonts", package(0, 0x7652, {{13, font(0, 0x20, 300), {}}, {13, font(1, 0x40, 200), {}}}));
    save("usb_upgrade_seeds", "executable", package(0, 0x7652, {{10, card_files::pattern(1500, 9), {26, 4, 1, 11, 2, 1}}}));
    save("usb_upgrade_seeds", "everything",
         package(128, 0x7652, {{10, card_files::pattern(600, 4), {26, 4, 1, 11, 2, 1}},
                               {8, bitstream(500, 5), {0x26, 4, 5, 0, 0, 2}},
                               {13, font(0, 0x40, 100), {}}}));
}

// --- caption menu files ------------------------------------------------------------

std::string caption(const std::string &texts = "[\"Hello\\nWorld\"]", const std::string &fontw = "32",
                    const std::string &fonth = "32", const std::string &extraAct = "")
{
    // extraAct is spliced in right after staytime inside "act", so it must begin with a comma.
    // texts must be a JSON array literal.
    return "{\"type\": 0, \"status\": \"on\", \"pos\": {\"x\": 100, \"y\": 50, \"w\": 600, \"h\": 200, "
           "\"layer\": \"buttom\"}, \"act\": {\"effect\": 2, \"speed\": 3, \"staytime\": 5" +
           extraAct +
           "}, \"backpara\": {\"enable\": \"on\", \"color\": \"FF0000\"}, \"fontpara\": {\"startx\": 4, "
           "\"starty\": 6, \"fontw\": " +
           fontw + ", \"fonth\": " + fonth + ", \"wordspace\": 1, \"verticalspace\": 2, \"color\": \"00FF80\"}, "
           "\"texts\": " + texts + "}";
}

std::string menu(const std::vector<std::string> &captions, int osdcount = 1)
{
    // osdcount is written independently of the number of captions, so seeds can disagree with the
    // list on purpose; oactcount is always 9.
    std::string m = "{\"name\": \"test\", \"osdcount\": " + std::to_string(osdcount) + ", \"oactcount\": 9, \"menu\": [";
    for (size_t i = 0; i < captions.size(); ++i)
        m += (i ? ", " : "") + captions[i];
    return m + "]}";
}

void menuSeeds()
{
    // The two newlines split the text into three lines, the middle one empty.
    save("osd_menu_seeds", "three_lines",
         menu({caption("[\"Hi\\n\\n\xe4\xb8\xad!\"]", "32", "32", ", \"h_align\": \"center\", \"v_align\": \"bottom\"")}));
    save("osd_menu_seeds", "large_font", menu({caption("[\"AB\"]", "64", "64", ", \"h_align\": \"right\"")}));
    // One caption is listed while osdcount says zero.
    save("osd_menu_seeds", "count_zero", menu({caption("[\"second\"]")}, 0));
    save("osd_menu_seeds", "five_captions",
         menu({caption("[\"c0\"]"), caption("[\"c1\"]", "128", "128"), caption("[\"c2\"]", "256", "256"),
               caption("[\"c3\"]"), caption("[\"c4\"]")},
              5));
    // Written as a literal: a type-1 entry with bmppara and no backpara or fontpara.
    save("osd_menu_seeds", "picture",
         "{\"name\": \"p\", \"osdcount\": 1, \"oactcount\": 1, \"menu\": [{\"type\": 1, \"status\": \"on\", "
         "\"pos\": {\"x\": 0, \"y\": 0, \"w\": 64, \"h\": 32}, \"act\": {\"effect\": 1, \"speed\": 2, "
         "\"staytime\": 0}, \"bmppara\": {\"start\": 1, \"end\": 4}}]}");
    save("osd_menu_seeds", "texts_empty", menu({caption("[]")}));
}

// --- CEC frames -------------------------------------------------------------------

// A frame in the CEC target's layout: operand count, header, opcode, status
// (the size, plus error bits), operands.
Bytes cecFrame(const Bytes &bytes, uint8_t errorBits = 0)
{
    // Callers always pass at least the header and opcode bytes; everything after them counts as
    // operands.
    const Bytes operands(bytes.begin() + 2, bytes.end());
    // Example: {0x40, 0x42, 0x01} becomes {1, 0x40, 0x42, 3, 0x01}, with an operand count of 1 and
    // a status of size 3 and no error bits.
    Bytes f{uint8_t(operands.size()), bytes[0], bytes[1], uint8_t(bytes.size() | errorBits)};
    f.insert(f.end(), operands.begin(), operands.end());
    return f;
}

void cecSeed(const std::string &name, uint8_t receiveStatus, const std::vector<Bytes> &frames)
{
    // Frames follow the status byte back to back with no separators; every caller here passes
    // status 0.
    Bytes b{receiveStatus};
    for (const Bytes &f : frames)
        b.insert(b.end(), f.begin(), f.end());
    save("cec_seeds", name, b);
}

void cecSeeds()
{
    const struct {
        const char *name;
        Bytes frame;
    } queries[] = {
        {"query_physical_address", {0x40, 0x83}},
        {"query_physical_address_broadcast", {0x4F, 0x83}},
        {"query_osd_name_to_4", {0x44, 0x46}},
        {"query_deck_control", {0x40, 0x42, 0x01}},
        {"query_deck_control_short", {0x40, 0x42}},
        {"query_cec_version", {0x30, 0x9F}},
        {"query_active_source", {0x4F, 0x85}},
        {"query_vendor_id", {0x40, 0x8C}},
        {"query_power_status", {0x40, 0x8F}},
        {"query_standby", {0x40, 0x36}},
    };
    for (const auto &q : queries)
        cecSeed(q.name, 0, {cecFrame(q.frame)});
    // big is 16 bytes (14 operands, status 16), last is 12 and over is 17, so over alone goes one
    // byte past 16.
    Bytes big{0x40, 0x46};
    big.resize(16, 0x11);
    Bytes last{0x40, 0x8F};
    last.resize(12, 0x11);
    Bytes over{0x40, 0x46};
    over.resize(17, 0x11);
    cecSeed("ring_fills", 0, {cecFrame(big), cecFrame(big), cecFrame(big), cecFrame(last), cecFrame({0x40, 0x9F})});
    cecSeed("seventeen_bytes", 0, {cecFrame(over)});
    // The first frame carries error bit 0x20 and a clean frame follows it, so the target must
    // still handle the second frame after the flagged one.
    cecSeed("frame_error", 0, {cecFrame({0x40, 0x46}, 0x20), cecFrame({0x40, 0x9F})});
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the tests/fuzz folder, is accepted; anything else exits with status 2
    // before writing.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_file_seeds <tests/fuzz folder>\n");
        return 2;
    }
    // Set before any seed writer runs, since every save builds its path from it.
    g_dir = argv[1];
    cardSeeds();
    upgradeSeeds();
    menuSeeds();
    cecSeeds();
    return 0;
}
