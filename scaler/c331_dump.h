#pragma once
// Debug dumps and test sequences of the scaler: the dumps a service engineer
// asks for through the controller's request bytes (parameters, register
// groups, the whole register list) and the fixed test sequences (slide bars,
// V-by-One receiver sequences, frame-lock tests). The change dispatcher
// decodes the request bytes and calls these on the scaler thread;
// c331_print runs on the link thread that asked for it.
//
// Dumps read the picture state of the manager's stages (a friend) and print
// to standard output one whole line per write.
#include <cstdint>

class c331_manage;

class c331_dump {
public:
    explicit c331_dump(c331_manage &m) : m_(m) {}

    // The set-up's environment: the print-enable groups that are on.
    void c331_debugEnv();
    // Parameter dump group `group` % 14 (the title first).
    void zuvDbg_c331_param(int group);
    // The full parameter dump.
    void zuvDbg_c331_param();
    // Register group dump (group 0: the channel tables).
    void zuvDbg_c331_print_regGrp(int group);
    // Every register of the register list, "%06X  %08Xh" a line.
    void c331_print();

    // Request byte 34, bit `bit` (not the restart bit 6).
    void runDebugSequence(int bit);
    // Request byte 33, bit `bit` (0-3).
    void runSyncTest(int bit);

    void input_slidebar();
    void output_slidebar();
    void disable_slidebar();
    void vbyone_rx_ch1_seq();
    void vbyone_rx_ch2_seq();
    void read_c331_b174bug();
    void write_read_c331_b80_iacthstch5();
    void sync_c331_device_test_input();
    void sync_c331_device_test_frame_lock();
    void sync_c331_device_test_frame_lock_vbyrx2();
    void sync_c331_device_test_frame_lock_vbyrx3();

private:
    void slidebar(int bank, const uint8_t rgb[3], const uint8_t level[3], int kind, int width);
    void vbyoneSeq(int k);
    void channelTables();
    void portGroup();
    void windowGroup();
    void portInfoGroup();
    void input5Group();
    void osdSection();

    c331_manage &m_;
};
