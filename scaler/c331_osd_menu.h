#pragma once
// The OSD menu file: the JSON description of the captions
// ("/data/configs/omenu.json", and one copy per user mode), its parser and the
// renderer that turns the first caption of a list into settings of the
// on-screen text engine.
//
// A file is taken only when it is whole: a syntax error, a missing key, a
// value that is no integer where one is asked for, or "texts" that is not a
// non-empty array of text leaves the list as it was (and the file where it
// is). Lines are cut at 128 characters and captions at 64 lines when shown.
#include "scaler/c331_osd.h"

#include <cstdint>
#include <string>

struct OMENU_PARA {
    int32_t osdcount = 0;
    int32_t oactcount = 0;
    int32_t type = 0;
    std::string status;
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t effect = 0, speed = 0, staytime = 0;
    std::string h_align = "left";
    std::string v_align = "top";
    std::string backpara_enable;
    std::string backpara_color;
    std::string layer;
    int32_t startx = 0, starty = 0, fontw = 0, fonth = 0, wordspace = 0, verticalspace = 0;
    std::string font_color;
    std::string texts;
    int32_t start = 0, end = 0;
};
typedef OMENU_PARA OSD_LIST[3];

class c331_osd_menu {
public:
    static constexpr const char *kMenuFile = "/data/configs/omenu.json";

    // Parses the file at the system path `path` into `list`; true when the
    // file was taken, false (list unchanged) when it is missing or unusable.
    static bool get_json_omenu_para(const char *path, OSD_LIST *list);
    // Lays the first caption of a list out on the text engine, for an LED
    // screen of ledW x ledH.
    static void set_OSD_para(const OMENU_PARA *first, c331_osd &osd, int ledW, int ledH);

    // Parses the menu file into g_osd_list and lays it out (the last good
    // caption again when the file is missing or unusable).
    void loadCaptions(c331_osd &osd, int ledW, int ledH);
    const OSD_LIST &list() const { return g_osd_list; }

private:
    OSD_LIST g_osd_list;
};
