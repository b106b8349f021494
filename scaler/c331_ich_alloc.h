#pragma once
// Input channel allocation: which of the scaler's eight input channels (0-7)
// capture each window's input port. An HDMI 1.4 port (0-3) takes one channel,
// a V-by-One port (4, 5) a pair side by side, a dot-by-dot window two to four
// channels; whole pairs are kept free for the wide inputs and another
// window's channel is moved when that is the only way. Also the frame-memory
// blocks of dot-by-dot windows.
//
// The allocation reads the window set and the ports through a Windows view
// whose arrays belong to the scaler manager's stages (the window plan, the
// input intake and the panel set-up) and outlive this object; it writes only
// the change kind of a window whose channel it moves.
#include "scaler/c331_types.h"

#include <cstdint>

class c331_ich_alloc {
public:
    struct Windows {
        const int32_t (*shape)[2];          // per window: pieces across, down; both non-zero = shown
        const int32_t *port;                // per window: chip input port (above 5: none)
        const int32_t *dbdMode;             // per window: dot-by-dot code (0 off, 1, 20-23, 30, 40, 41, 50, 51)
        const int32_t *relayout;            // per window: relayout flag
        int32_t *changeKind;                // per window: := 2 when its channel was moved
        const PI_PORT_REC *ports;           // per port: IP non-zero = captured by channels 0-3 only
        const _ImageWindowDef_st *actFull;  // per port: unhalved active window
        const uint32_t (*channelMemory)[5]; // per input channel: its five frame buffers
        const uint32_t *groupMemory;        // five base addresses of the dot-by-dot blocks
        int32_t channelPitch;               // line pitch of a channel's own memory
    };
    // Size of one dot-by-dot memory block.
    static constexpr uint32_t kBlockSize = 0x01000000;

    explicit c331_ich_alloc(const Windows &windows);

    // Every channel and memory block free, the lists and snapshot empty.
    void reset();

    // Total demand of the shown windows, or -1 above 8; frees the channels of
    // windows not shown and of `win` itself.
    int check_ich_all(int win);
    // The channel (or first of a pair) a new holder should take, or -1.
    int check_ich(int interlaced, int dual) const;
    // Takes a channel (pair) for `win`, moving another window's channel when
    // needed: 0, or -1 when there is no room.
    int adjust_ich(int interlaced, int dual, int win);
    // Allocates the window's channels: 0 without moving anything, 1 by moving
    // another window's channel, 2 not allocated.
    int set_input(int win, int port);
    // Frees the channels of a window that is not shown.
    void reset_ich(int win);

    // 1 when the port's picture is too large for a channel's own memory.
    int check_dbd_input(int chip, int port) const;
    void reset_dbd_mem(int win);
    // The memory of a dot-by-dot window: 0, or -1 (not dot-by-dot, no channel,
    // too few free blocks).
    int set_dbd_mem(int chip, int win);

    // The window lists as the output apply last took them.
    void takeSnapshot();

    // Window holding input channel ich, or -1.
    int owner(int ich) const;
    // Channels of window w, ascending, -1 after the last (eight entries).
    const int32_t *channels(int win) const;
    const int32_t *snapshot(int win) const;
    int first(int win) const { return channels(win)[0]; }
    int ichCount(int win) const;
    // Dot-by-dot memory of a window: five start addresses and the line pitch
    // in 320-pixel units; its i-th block (-1 none); whether block b is taken.
    const uint32_t *dbdMemory(int win) const;
    int32_t dbdPitch(int win) const;
    int dbdBlock(int win, int i) const;
    bool blockInUse(int block) const;

private:
    bool shown(int w) const;
    int demandOf(int w) const;
    void rebuildIchLists();

    Windows v_;
    int32_t ich_owner[8];
    int32_t win_ich[6][8];
    int32_t win_ich_snap[6][8];
    int32_t dbd_blk_use[6];
    int32_t win_dbd_blk[6][4];
    uint32_t win_dbd_mem[6][5] = {};
    int32_t win_dbd_pitch[6] = {};
};
