#pragma once
// The scaler chip's serial flash behind its own flash controller: byte-wise
// write, read and erase for the host, DMA into the chip's OSD memory, line
// buffer or palette, and the four OSD fonts it holds (header check and
// placement in OSD memory). The scaler manager's set-up loads the fonts.
//
// Not built yet: the font operations change nothing.
class c331_sflash {
public:
    // Re-reads the font headers from the flash.
    void read_c331_font(int fd);
    // Copies the fonts into the chip's OSD memory.
    void update_font(int fd);
};
