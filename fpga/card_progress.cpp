#include "fpga/card_progress.h"
