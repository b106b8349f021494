// 0xC1 EDID tables: a host's EDID image per input, stored as
// "/data/edidramtable/<input as four hex digits>.bin", handed to the source
// manager in memory and announced through the input's EDID record in the
// parameter block; and the stored image read back.
#include "protocol/edid_commands.h"
#include "platform/line_log.h"

#include "core/debug_switch.h"
#include "core/little_endian.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "input/vardosource.h"
#include "platform/paths.h"
#include "protocol/command_table.h"

#include <QFile>
#include <QMutexLocker>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kImageSize = 288; // 32 bytes of description, then the EDID
constexpr uint32_t kEdidAt = 32;
constexpr uint32_t kImageAt = 19;    // the image in the write request


std::string tableFile(uint16_t input)
{
    char name[48];
    std::snprintf(name, sizeof name, "/data/edidramtable/%04x.bin", input);
    return name;
}

} // namespace

uint32_t EdidCommands::write_edid_table_group(uint8_t *frame, uint32_t length)
{
    using Subs = CommandTable<EdidCommands>;
    using Short = Subs::ShortAnswer;
    static const Subs subs(10, {
        // 11-12 input, 13-16 unread and printed, 17-18 image length; the image
        // from 19 (checked by the handler)
        {1, 11, Subs::method<&EdidCommands::write_edid_table>},
        // 11-12 input
        {2, 13, Subs::method<&EdidCommands::read_edid_table>, Short::Status1Echo},
    });
    return subs.dispatch(*this, frame, length);
}

uint32_t EdidCommands::write_edid_table(uint8_t *frame, uint32_t length)
{
    const uint16_t input = LittleEndian::get16(frame + 11);
    const uint16_t imageLength = length >= kImageAt ? LittleEndian::get16(frame + 17) : 0;
    vardosource *source = vardosource::p_vardo_source;
    frame[11] = 1;
    frame[10] = 2;
    if (length < kImageAt || !source)
        return 2;
    if (debugOn())
        platform::LineLog::print("\n write_edid_table %d  %d  %d  \n", input, LittleEndian::get16(frame + 15), imageLength);
    // A whole image of one of the six inputs, inside the frame.
    if (input >= 6 || imageLength < kImageSize || uint64_t(kImageAt) + imageLength > length)
        return 2;
    const uint8_t *image = frame + kImageAt;
    {
        QMutexLocker files(&Utils::_file_deal_mutex);
        if (!Utils::writeFileVerified(tableFile(input), image, imageLength)) {
            frame[10] = 1;
            return 2;
        }
    }
    source->set_edid_ram_table(input, image + kEdidAt);
    // The uploaded image is written even when its timing equals the input's
    // present setting (the scaler raises the request only on a change).
    source->raise_edid(input);
    {
        ParaHandoff handoff;
        RAM_PARA_BLOCK &b = handoff.block();
        const size_t at = RamPara::edidRequest(input);
        b.setU16(at, LittleEndian::get16(image + 2));
        b.setU16(at + 2, LittleEndian::get16(image + 4));
        b.setU16(at + 4, LittleEndian::get16(image + 6));
        handoff.raise(1);
        if (debugOn()) {
            platform::LineLog::print("\n edid w = %d addr = %#x\n", b.u16(at), unsigned(at));
            platform::LineLog::print("\n edid h = %d addr = %#x\n", b.u16(at + 2), unsigned(at + 2));
            platform::LineLog::print("\n edid freq = %d addr = %#x\n", b.u16(at + 4), unsigned(at + 4));
        }
    }
    if (debugOn())
        platform::LineLog::print(
            "\n write_edid_table  edid_ram_table_from [0]%d  [1]%d  [2]%d [3]%d  [4]%d  [5]%d  edid_index=%d\n",
            source->edid_ram_table_from[0].load(), source->edid_ram_table_from[1].load(),
            source->edid_ram_table_from[2].load(), source->edid_ram_table_from[3].load(),
            source->edid_ram_table_from[4].load(), source->edid_ram_table_from[5].load(), input);
    frame[10] = 0;
    return 2;
}

uint32_t EdidCommands::read_edid_table(uint8_t *frame, uint32_t length)
{
    (void)length;
    const uint16_t input = LittleEndian::get16(frame + 11);
    if (debugOn())
        platform::LineLog::print("\n read_edid_table %d  %d  %d \n", input, frame[13], frame[14]);
    frame[10] = 0;
    frame[11] = 2;
    frame[12] = uint8_t(input);
    frame[13] = uint8_t(input >> 8);
    std::memset(frame + 14, 0, 4);
    QByteArray stored;
    {
        QMutexLocker files(&Utils::_file_deal_mutex);
        QFile f(platform::Paths::map(QString::fromStdString(tableFile(input))));
        if (!f.open(QIODevice::ReadOnly))
            return 8;
        stored = f.read(kImageSize);
    }
    frame[14] = uint8_t(kEdidAt);
    frame[15] = 0;
    frame[16] = uint8_t(kImageSize & 0xFF);
    frame[17] = uint8_t(kImageSize >> 8);
    // A shorter file reads as zeros after its end.
    std::memset(frame + 18, 0, kImageSize);
    std::memcpy(frame + 18, stored.constData(), size_t(stored.size()));
    return 8 + kImageSize;
}
