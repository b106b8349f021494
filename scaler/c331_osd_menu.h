#pragma once
// The OSD menu file: the JSON description of the captions ("omenu.json" and
// one copy per user mode), its parser and the renderer that turns the first
// caption of the list into settings of the on-screen text engine.
//
// Not built yet: loading changes nothing.
class c331_osd_menu {
public:
    // Parses the menu file and lays its caption out.
    void loadCaptions();
};
