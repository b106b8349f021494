// Debug dumps and test sequences (not built yet: see the header).
#include "scaler/c331_dump.h"

#include "scaler/c331_debug.h"

void c331_dump::c331_debugEnv() {}

void c331_dump::zuvDbg_c331_param(int group) { (void)group; }

void c331_dump::zuvDbg_c331_print_regGrp(int group) { (void)group; }

void c331_dump::runDebugSequence(int bit) { C331_DBG("[c331 debug] sequence %d\n", bit); }

void c331_dump::runSyncTest(int bit) { C331_DBG("[c331 debug] sync test %d\n", bit); }
