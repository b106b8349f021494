// OSD menu file: parser and caption renderer.
#include "scaler/c331_osd_menu.h"

#include "core/memory_json_parser.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"
#include "scaler/c331_debug.h"

#include <QMutexLocker>
#include <QString>
#include <QVector>
#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace pt = boost::property_tree;

namespace {

// A required key that is missing or of the wrong kind: the file is unusable.
struct Unusable {
    // The reason that the caller writes to the log.
    std::string what;
};

// Requires a leaf that parses as int. The property tree keeps JSON values as text, so a quoted
// number is also taken, while an object or array under the key throws.
int integer(const pt::ptree &node, const char *key)
{
    const auto child = node.get_child_optional(key);
    if (!child || !child->empty())
        throw Unusable{std::string("missing or not a number: ") + key};
    const auto v = child->get_value_optional<int>();
    if (!v)
        throw Unusable{std::string("not an integer: ") + key};
    return *v;
}

// Any leaf is accepted, a number included; a value with children throws.
std::string text(const pt::ptree &node, const char *key)
{
    const auto child = node.get_child_optional(key);
    if (!child || !child->empty())
        throw Unusable{std::string("missing or not a text: ") + key};
    return child->data();
}

// Only presence is checked; the child may be a leaf or have children.
const pt::ptree &object(const pt::ptree &node, const char *key)
{
    const auto child = node.get_child_optional(key);
    if (!child)
        throw Unusable{std::string("missing: ") + key};
    return *child;
}

// The first element of "texts", which must be a non-empty array of texts.
std::string firstText(const pt::ptree &node)
{
    // Array elements have empty keys in a property tree, so an object is rejected here. An empty
    // array, an empty object and an empty string all give an empty node and are rejected too. Only
    // the first element is returned.
    const pt::ptree &arr = object(node, "texts");
    if (arr.empty())
        throw Unusable{"\"texts\" is not a non-empty array"};
    for (const auto &kv : arr)
        if (!kv.first.empty())
            throw Unusable{"\"texts\" is not an array"};
    const pt::ptree &first = arr.front().second;
    if (!first.empty())
        throw Unusable{"\"texts\" does not start with a text"};
    return first.data();
}

// Every caption needs the type, status, pos and act keys. Type 1 also reads its bitmap range and
// stops. Types other than 0 and 1 stop after the common keys. Type 0 reads the layout, background,
// font and text. Any missing key throws Unusable, which rejects the whole file.
void readCaption(const pt::ptree &m, OMENU_PARA &o)
{
    o.type = integer(m, "type");
    o.status = text(m, "status");
    const pt::ptree &pos = object(m, "pos");
    o.x = integer(pos, "x");
    o.y = integer(pos, "y");
    o.w = integer(pos, "w");
    o.h = integer(pos, "h");
    const pt::ptree &act = object(m, "act");
    o.effect = integer(act, "effect");
    o.speed = integer(act, "speed");
    o.staytime = integer(act, "staytime");
    C331_DBG("  type: %d , status: %s \n", o.type, o.status.c_str());
    C331_DBG("  pos_x: %d , pos_y: %d , pos_w: %d , pos_h: %d \n", o.x, o.y, o.w, o.h);
    C331_DBG("  effect: %d , speed: %d , staytime: %d \n", o.effect, o.speed, o.staytime);
    if (o.type == 1) {
        const pt::ptree &bmp = object(m, "bmppara");
        o.start = integer(bmp, "start");
        o.end = integer(bmp, "end");
        return;
    }
    if (o.type != 0)
        return;
    // Optional keys of a text caption: absent, they take their defaults,
    // whatever an earlier file left in the record.
    o.layer = pos.get<std::string>("layer", "");
    if (const auto h = act.get_child_optional("h_align")) {
        o.h_align = h->data();
        C331_DBG("\n find h_align = %s\n", o.h_align.c_str());
    } else {
        o.h_align = "left";
        C331_DBG("\n not find h_align n");
    }
    if (const auto v = act.get_child_optional("v_align")) {
        o.v_align = v->data();
        C331_DBG("\n find v_align = %s\n", o.v_align.c_str());
    } else {
        o.v_align = "top";
        C331_DBG("\n not find v_align n");
    }
    const pt::ptree &back = object(m, "backpara");
    o.backpara_enable = text(back, "enable");
    o.backpara_color = text(back, "color");
    const pt::ptree &font = object(m, "fontpara");
    o.startx = integer(font, "startx");
    o.starty = integer(font, "starty");
    o.fontw = integer(font, "fontw");
    o.fonth = integer(font, "fonth");
    o.wordspace = integer(font, "wordspace");
    o.verticalspace = integer(font, "verticalspace");
    o.font_color = text(font, "color");
    o.texts = firstText(m);
    C331_DBG("  backpara_enable: %s , backpara_color: %s ,backpara_layer:%s\n", o.backpara_enable.c_str(),
             o.backpara_color.c_str(), o.layer.c_str());
    C331_DBG("  startx: %d , starty: %d , fontw: %d , fonth: %d \n", o.startx, o.starty, o.fontw, o.fonth);
    C331_DBG("  wordspace: %d , verticalspace: %d , font_color: %s \n", o.wordspace, o.verticalspace,
             o.font_color.c_str());
    C331_DBG("  texts: %s \n", o.texts.c_str());
}

// "RRGGBB" as the engine's 0xBBGGRR.
int colourOf(const std::string &rrggbb)
{
    // strtoul stops at the first non-hex character, so invalid text gives 0. Only the low 24 bits
    // are kept; for example, "112233" becomes 0x332211.
    const unsigned long v = std::strtoul(rrggbb.c_str(), nullptr, 16) & 0xFFFFFFul;
    return static_cast<int>((v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF));
}

} // namespace

// False for null arguments, an unreadable file, nesting that is too deep, invalid JSON, or any
// unusable caption; in every such case `list` is unchanged. Only element 0 gets osdcount and
// oactcount.
bool c331_osd_menu::get_json_omenu_para(const char *path, OSD_LIST *list)
{
    if (!path || !list)
        return false;
    std::string content;
    {
        // The shared file mutex is held only while the file is read, not while it is parsed.
        QMutexLocker lock(&Utils::_file_deal_mutex);
        std::ifstream in(platform::Paths::map(std::string(path)), std::ios::binary);
        if (!in)
            return false;
        std::ostringstream s;
        s << in.rdbuf();
        content = s.str();
    }
    C331_DBG("\n *************************START OSDS******************************** ");
    // Nested deeper than any menu file, it is not a menu file; the parser
    // would need a stack level for every one.
    if (!memory_json_parser::nestingWithin(content.data(), content.size(), memory_json_parser::MAX_DEPTH)) {
        C331_DBG("json error: nested deeper than %d levels", memory_json_parser::MAX_DEPTH);
        return false;
    }
    pt::ptree root;
    try {
        std::istringstream s(content);
        pt::read_json(s, root);
    } catch (const pt::json_parser_error &e) {
        C331_DBG("json error: %s", e.what());
        return false;
    }
    // The work copy starts from the current list, so a file with fewer than three captions keeps
    // the later entries as they were.
    OSD_LIST tmp;
    for (int i = 0; i < 3; ++i)
        tmp[i] = (*list)[i];
    try {
        const std::string name = root.get<std::string>("name", "");
        tmp[0].osdcount = integer(root, "osdcount");
        tmp[0].oactcount = integer(root, "oactcount");
        C331_DBG(" \n file_name: %s , osdcount: %d , oactcount: %d\n", name.c_str(), tmp[0].osdcount,
                 tmp[0].oactcount);
        if (tmp[0].osdcount != 0) {
            const pt::ptree &menu = object(root, "menu");
            int i = 0;
            // At most three menu entries are read in file order; the rest are ignored.
            for (auto it = menu.begin(); it != menu.end() && i < 3; ++it, ++i) {
                C331_DBG("\n *************************osd%d start******************************** ", i + 1);
                readCaption(it->second, tmp[i]);
                C331_DBG("\n *************************osd%d over******************************** ", i + 1);
            }
        }
    } catch (const Unusable &u) {
        platform::LineLog::print("[get_json_omenu_para] %s not taken: %s\n", path, u.what.c_str());
        return false;
    } catch (const pt::ptree_error &e) {
        platform::LineLog::print("[get_json_omenu_para] %s not taken: %s\n", path, e.what());
        return false;
    }
    C331_DBG("\n *************************OSDS OVER******************************** ");
    // The list is written back only after the whole file has been taken.
    for (int i = 0; i < 3; ++i)
        (*list)[i] = tmp[i];
    return true;
}

// Only the first caption is shown. The call order matters: the text comes before type 10, types 5
// and 7 before 6 and 8, and type 14 before types 10, 34 and 35, since those read cells() and the
// output margins.
void c331_osd_menu::set_OSD_para(const OMENU_PARA *first, c331_osd &osd, int ledW, int ledH)
{
    if (!first || first->osdcount == 0)
        return;
    const OMENU_PARA &o = *first;
    // Only the width and the top edge are capped at the LED size; x and h pass as given.
    const int w = std::min(o.w, ledW);
    const int y = std::min(o.y, ledH);
    osd.load_char();

    // The lines, as UCS-4, at most 64 lines of at most 128 characters.
    unsigned int rows[c331_osd::kLines][c331_osd::kLineChars];
    int lengths[c331_osd::kLines] = {};
    const QVector<uint> all = QString::fromUtf8(o.texts.data(), static_cast<int>(o.texts.size())).toUcs4();
    int lines = 0, len = 0, wide = 0, narrow = 0, chars = 0;
    // Records the length and the wide and narrow counts of the line being built. Lines past 64 are
    // counted but not stored, and `chars` also counts characters cut past 128, for the log only.
    auto closeLine = [&] {
        if (lines < c331_osd::kLines) {
            lengths[lines] = len;
            osd.setLineCounts(lines, len, wide, narrow, 0);
            C331_DBG(" \n %dline ,num=%d ,en = %d,cn=%d\n", lines, chars, narrow, wide);
        }
        ++lines;
        len = wide = narrow = chars = 0;
    };
    for (uint c : all) {
        if (lines >= c331_osd::kLines)
            break;
        if (c == '\n') {
            closeLine();
            continue;
        }
        ++chars;
        if (len >= c331_osd::kLineChars)
            continue; // cut at 128 characters
        rows[lines][len++] = c;
        // Code 0 or 256 and above is counted wide; for example, "A中" gives 1 narrow and 1 wide.
        if (c == 0 || c >= 256)
            ++wide;
        else
            ++narrow;
    }
    // The last line is always closed, so empty text gives one empty line, and a trailing newline
    // adds an empty line.
    if (lines < c331_osd::kLines)
        closeLine();
    lines = std::min(lines, c331_osd::kLines);
    osd.zuvApi_OsdSetUnicode(lines, lengths, rows);

    osd.zuvApi_OsdSet(5, o.x);
    osd.zuvApi_OsdSet(6, w);
    osd.zuvApi_OsdSet(7, y);
    osd.zuvApi_OsdSet(8, o.h);
    osd.zuvApi_OsdSet(3, o.type == 0 ? 1 : 0);
    // Font size: zoom across and down, 64-dot cells, double cells.
    struct Size {
        int dots, zoom, is64, dbl;
    } sizes[4] = {{32, 0, 0, 0}, {64, 0, 1, 0}, {128, 1, 1, 0}, {256, 1, 1, 1}};
    bool known = false;
    for (const Size &s : sizes) {
        if (o.fontw != s.dots || o.fonth != s.dots)
            continue;
        osd.zuvApi_OsdSet(1, s.zoom);
        osd.zuvApi_OsdSet(2, s.zoom);
        osd.zuvApi_OsdSet(14, s.is64);
        osd.zuvApi_OsdSet(48, s.dbl);
        known = true;
    }
    // An unmatched size only clears the 64-dot flag; zoom and doubling keep their earlier values.
    if (!known)
        osd.zuvApi_OsdSet(14, 0);
    osd.zuvApi_OsdSet(21, o.startx);
    osd.zuvApi_OsdSet(22, o.starty);
    // Types 9 and 11 ignore the value they are given.
    osd.zuvApi_OsdSet(9, o.x);
    osd.zuvApi_OsdSet(10, w);
    osd.zuvApi_OsdSet(11, y);
    osd.zuvApi_OsdSet(12, o.h);
    osd.zuvApi_OsdSet(17, colourOf(o.font_color));
    // The speed times ten as the engine keeps it, taken from the whole
    // product (a large speed from the file passes the int range).
    osd.zuvApi_OsdSet(13, c331_osd::scrollSpeedOf(int64_t(o.speed) * 10));
    // Any value other than "off" sets the background colour and makes it opaque.
    if (o.backpara_enable != "off") {
        osd.zuvApi_OsdSet(16, colourOf(o.backpara_color));
        osd.zuvApi_OsdSet(18, 0);
    } else {
        osd.zuvApi_OsdSet(18, 1);
    }
    // File effects 0 to 4 become scroll modes 0, 3, 4, 1 and 2; an effect out of range keeps the
    // previous mode.
    static const int effects[5] = {0, 3, 4, 1, 2};
    if (o.effect >= 0 && o.effect < 5)
        osd.zuvApi_OsdSet(4, effects[o.effect]);
    osd.zuvApi_OsdSet(0, o.status == "on" ? 1 : 0);
    osd.zuvApi_OsdSet(33, o.layer == "buttom" ? 1 : 0);
    // A name that is not in the list makes no call, so the earlier alignment stays.
    static const char *const hAligns[4] = {"left", "center", "right", "justify"};
    for (int i = 0; i < 4; ++i) {
        if (o.h_align == hAligns[i]) {
            C331_DBG("\n find h_align = %s\n", o.h_align.c_str());
            osd.zuvApi_OsdSet(34, i);
        }
    }
    static const char *const vAligns[3] = {"top", "center", "bottom"};
    for (int i = 0; i < 3; ++i)
        if (o.v_align == vAligns[i])
            osd.zuvApi_OsdSet(35, i);
}

// The first caption is applied whether or not the load succeeded, so a rejected file shows the
// previous captions again.
void c331_osd_menu::loadCaptions(c331_osd &osd, int ledW, int ledH)
{
    get_json_omenu_para(kMenuFile, &g_osd_list);
    set_OSD_para(&g_osd_list[0], osd, ledW, ledH);
}
