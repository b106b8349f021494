#pragma once
// Registers the compiled-in images (":/png/...") of the static resource
// library; safe to call any number of times.
void k48_init_images();
