#pragma once
// The rules of the block's other settings a page edits on a copy: an input's
// EDID request, the language check, the current user mode, and a user-mode
// slot emptied by a delete. Like the crop table, they touch only the block
// or slot they are given, so they run on the live model under para_mutex or
// on a page's copy alike.
#include "core/ram_para_block.h"

#include <cstdint>

class BlockSettings {
public:
    BlockSettings() = delete;

    // Stores the input's requested EDID timing; false (nothing stored) when
    // `input` is not an input.
    static bool setEDIDPara(RAM_PARA_BLOCK &block, int input, uint16_t width, uint16_t height, uint16_t rate);
    // The language check on `block` and its `shadow` (copies the caller
    // holds), storing nothing in them: `offered` := the language to store in
    // the block when its own is not offered, else -1. 0 when the language
    // word is unchanged, else 1.
    static int languageCheck(const RAM_PARA_BLOCK &block, const RAM_PARA_BLOCK &shadow, int *offered);
    // The current user mode 1..16 of any block image, 0 for none.
    static int currentModeIndex(const RAM_PARA_BLOCK &block);
    // The slot's part of a delete, on the model's slot under para_mutex or on
    // a copy: its caption switch cleared and the slot marked empty. True when
    // the switch was on: the caption copy goes with the slot's file.
    static bool clearModeSlot(USER_MODE_SLOT &slot);
};
