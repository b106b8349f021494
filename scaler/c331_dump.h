#pragma once
// Debug dumps and test sequences of the scaler: the dumps a service engineer
// asks for through the controller's request bytes (parameters, register
// groups, the environment at set-up) and the fixed test sequences (slide
// bars, V-by-One receiver sequences, frame-lock tests). The change
// dispatcher decodes the request bytes and calls these.
//
// Not built yet: the entries only print their debug line.
class c331_dump {
public:
    // The set-up's environment dump.
    void c331_debugEnv();
    // Parameter dump of `group` (-1 the full dump).
    void zuvDbg_c331_param(int group);
    // Register group dump.
    void zuvDbg_c331_print_regGrp(int group);
    // Test sequence of request byte 34, bit `bit` (not the restart bit).
    void runDebugSequence(int bit);
    // Sync test of request byte 33, bit `bit` (0-3).
    void runSyncTest(int bit);
};
