#pragma once
// What the source and crop pages show of an input: its name, its signal, and
// its source list (position 0 the input itself, position n its n-th crop in
// ascending crop number, six positions a page), read from a copy of the block.
#include "core/ram_para_block.h"
#include "core/crop_table.h"

#include <QFont>
#include <QString>

class SourceList {
public:
    static constexpr int kPerPage = 6;

    // "EXT", "DVI", "HDMI1" ... "HDMI4" for inputs 0-5; empty otherwise.
    static QString inputName(int input);

    // What a window shows, decoded from its source word (the parameter
    // model's rule): `input` -1 when the word names no input.
    using WindowSource = CropTable::WindowSource;
    static WindowSource windowSource(const RAM_PARA_BLOCK &block, int window);

    // One page of an input's list.
    struct Paging {
        int entries;  // crops + 1
        int last;     // index of the last page
        int items;    // items on the page asked for (0..6)
    };
    static Paging paging(int crops, int page);

    // Width, height and the refresh field (bytes 4-5 as one word) of the
    // input's summary, all non-zero.
    static bool hasSignal(const RAM_PARA_BLOCK &block, int input);
    // "%dx%d@%dHz" of the summary, or the no-signal text of the language.
    static QString signalText(const RAM_PARA_BLOCK &block, int input);
    static QString noSignalText();

    // The name of `id` in list `list` of the name file, elided at the right to
    // `width` pixels of `font`; empty when the file has none.
    static QString alias(const char *list, int id, const QFont &font, int width);
    // The name of list position `n` (1..) of `input`: the crop's name in the
    // name file (by its record), else `inputName` + "_crop" + crop number.
    // `cropSuffix` gets "_crop<number>" when the built name is used.
    static QString cropItemName(const RAM_PARA_BLOCK &block, int input, const QString &inputName, int n,
                                const QFont &font, int width, QString *cropSuffix);
};
