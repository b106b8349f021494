#pragma once
// Display names of inputs, user modes, windows and crops from the name file
// "/data/configs/alias.json": {"namelist": {"source": [{"id": 2, "valid": "on",
// "name": "Stage"}, ...], "usermode": [...], "win": [...], "crop": [...]}}.
#include <string>

struct ALIAS_PARA {
    int id = 0;
    std::string valid;
    std::string name;
};

// 1 when list `list` holds an entry with this id whose "valid" is not "off"
// and whose "name" is not empty, else 0. `out` is filled whenever an entry
// with the id was found; it is left alone when none was. The file is read
// anew on every call and never removed, whatever it holds.
int get_json_alias_para(ALIAS_PARA *out, const std::string &list, int id);
