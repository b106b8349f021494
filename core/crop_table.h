#pragma once
// The crop table of a parameter block (forty records shared by the six
// inputs) and the window sources that name its records. The functions read
// and change only the block they are given (and read `shadow`), so a caller
// may run them on the live block while it holds para_mutex (the model's
// operations, the GUI's kept writes) or on a copy (what a page shows).
//
// An input's crops are numbered n = 1, 2 ... in ascending crop number
// (records of one number in record order): the list order of the pages, of
// the window sources and of the model's crop operations. The changing
// functions return true when the block was changed.
#include "core/ram_para_block.h"

#include <cstdint>

class CropTable {
public:
    CropTable() = delete;

    static int cropCount(const RAM_PARA_BLOCK &block, int input);
    // The record of the input's n-th crop, CROP_COUNT when there is none.
    static int cropEntry(const RAM_PARA_BLOCK &block, int input, int n);
    // The place n of the crop in record `entry` in its input's list; 0 when
    // the record is not in use.
    static int cropRank(const RAM_PARA_BLOCK &block, int entry);
    // The crop number of the crop in record `entry` (1..128); 0 when not in use.
    static int cropNumberAt(const RAM_PARA_BLOCK &block, int entry);
    // The lowest crop number the input does not use (1..40), 0 when none is
    // left or `input` is not an input; the first record not in use, or -1.
    static int freeCropNumber(const RAM_PARA_BLOCK &block, int input);
    static int freeCropEntry(const RAM_PARA_BLOCK &block);
    // The crop held by record `entry` (what a window's crop source names):
    // false, and `para` untouched, when the record is not in use.
    static bool cropAtEntry(const RAM_PARA_BLOCK &block, int entry, CROP_PARA *para);
    // 0 after adding; the would-be crop number when no record is free;
    // 0xFF when the input has no free crop number (or is not an input).
    static int addNewCrop(RAM_PARA_BLOCK &block, int input, const CROP_PARA &para);
    static bool setCropPara(RAM_PARA_BLOCK &block, int input, int n, const CROP_PARA &para);
    // Frees the record; windows that show the crop show its input from then
    // on, so a crop added later into that record never becomes their source.
    static bool deleteCrop(RAM_PARA_BLOCK &block, int input, int n);

    // What window `window` of `image` shows, decoded from its source word
    // (imageKind 0: `image` is a block image; 1: a mode image, block byte 896
    // first): the input (for a crop, the input of the crop's record), whether
    // it is a crop, and the crop's record. `input` is -1 when the word names
    // no input: a code above 5, a record past the crop table, or a crop of an
    // input above 5. The one decoding rule of every page that names a source.
    struct WindowSource {
        int input = -1;
        bool crop = false;
        int entry = 0;
    };
    static WindowSource windowSource(const uint8_t *image, int window, int imageKind);
    // Window `window` shows `input` (cropN 0) or the input's cropN-th crop (a
    // crop that does not exist: input 0); the current user mode is cleared
    // unless a mode change is pending (it differs from `shadow`).
    static bool setImageSource(RAM_PARA_BLOCK &block, const RAM_PARA_BLOCK &shadow, int cropN, int input, int window);
};
