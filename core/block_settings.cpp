// EDID requests, the language check and the user-mode rules on a block.
#include "core/block_settings.h"

#include "core/global.h"

bool BlockSettings::setEDIDPara(RAM_PARA_BLOCK &block, int input, uint16_t width, uint16_t height, uint16_t rate)
{
    if (!RamPara::validInput(input))
        return false;
    // The request is three 16-bit words from this offset: width, height and rate.
    const size_t r = RamPara::edidRequest(input);
    block.setU16(r, width);
    block.setU16(r + 2, height);
    block.setU16(r + 4, rate);
    return true;
}

int BlockSettings::languageCheck(const RAM_PARA_BLOCK &block, const RAM_PARA_BLOCK &shadow, int *offered)
{
    *offered = -1;
    // The whole 16-bit word is compared, but only its low byte is taken as the language.
    if (block.u16(RamPara::LANGUAGE) == shadow.u16(RamPara::LANGUAGE))
        return 0;
    const unsigned lang = block.u8(RamPara::LANGUAGE);
    g_language = uint8_t(lang);
    const uint32_t mask = g_lcd_lang_valid.load();
    // Example: mask 0b101 accepts language 2. Language 1 falls through, and language 0, the lowest
    // set bit, is offered instead. With no bit set, offered stays -1 and g_language keeps the
    // requested value.
    if (lang < unsigned(RamPara::LANGUAGE_COUNT) && (mask & (1u << lang)))
        return 1;
    for (int i = 0; i < RamPara::LANGUAGE_COUNT; ++i) {
        if (mask & (1u << i)) {
            *offered = i;
            g_language = uint8_t(i);
            break;
        }
    }
    return 1;
}

int BlockSettings::currentModeIndex(const RAM_PARA_BLOCK &block)
{
    const uint16_t mode = block.u16(RamPara::CURRENT_MODE);
    // Values 0 to 16 pass unchanged; anything larger, such as 20, reads as 0.
    return mode < 17 ? (mode & 0xFF) : 0;
}

bool BlockSettings::clearModeSlot(USER_MODE_SLOT &slot)
{
    const bool caption = slot.caption() == 1;
    if (caption)
        RamPara::setU16(slot.bytes, RamPara::SLOT_CAPTION, 0);
    slot.setMarker(RamPara::EMPTY_BYTE);
    return caption;
}
