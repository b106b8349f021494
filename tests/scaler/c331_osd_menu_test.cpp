// The OSD menu file: what the parser takes, what it refuses (the list and the
// file stay), and how the renderer lays the first caption out.
#include "caption_fixture.h"

#include "platform/command_runner.h"
#include "scaler/c331_osd_menu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

using namespace caption_test;

namespace {

// A caption object; `over` replaces the text of one key: "key": value.
std::string caption(const std::string &texts = "[\"Hello\\nWorld\"]", const std::string &fontw = "32",
                    const std::string &fonth = "32", const std::string &extraAct = "", const std::string &x = "100")
{
    // The optional keys in extraAct are spliced into the act object just before its closing brace,
    // so each must begin with ", ". Every caption carries the stock layer "buttom", which
    // textCaption depends on finding.
    return "{\"type\": 0, \"status\": \"on\", \"pos\": {\"x\": " + x +
           ", \"y\": 50, \"w\": 600, \"h\": 200, \"layer\": \"buttom\"}, "
           "\"act\": {\"effect\": 2, \"speed\": 3, \"staytime\": 5" +
           extraAct +
           "}, \"backpara\": {\"enable\": \"on\", \"color\": \"FF0000\"}, "
           "\"fontpara\": {\"startx\": 4, \"starty\": 6, \"fontw\": " +
           fontw + ", \"fonth\": " + fonth +
           ", \"wordspace\": 1, \"verticalspace\": 2, \"color\": \"00FF80\"}, \"texts\": " + texts + "}";
}

// A text caption of the one line "a" in 32-dot cells; a null key is absent.
std::string textCaption(const char *layer, const char *hAlign, const char *vAlign)
{
    // Only the alignment keys that are given are added, so a null argument leaves that key out of
    // the JSON entirely rather than sending an empty value.
    std::string act;
    if (hAlign)
        act += std::string(", \"h_align\": \"") + hAlign + "\"";
    if (vAlign)
        act += std::string(", \"v_align\": \"") + vAlign + "\"";
    std::string c = caption("[\"a\"]", "32", "32", act);
    const std::string stock = ", \"layer\": \"buttom\"";
    // A null layer erases the whole stock key and its value, so the parser sees the layer as
    // absent, not as an empty string.
    c.replace(c.find(stock), stock.size(), layer ? std::string(", \"layer\": \"") + layer + "\"" : "");
    return c;
}

// osdcount is written as given and is independent of how many captions are passed; oactcount is
// always 9.
std::string menu(const std::vector<std::string> &captions, int osdcount = 1)
{
    std::string m = "{\"name\": \"test\", \"osdcount\": " + std::to_string(osdcount) + ", \"oactcount\": 9, \"menu\": [";
    for (size_t i = 0; i < captions.size(); ++i)
        m += (i ? ", " : "") + captions[i];
    return m + "]}";
}

class OsdMenuTest : public CaptionFixture {
protected:
    void writeMenu(const std::string &content) { ASSERT_TRUE(writeRootFile(root, c331_osd_menu::kMenuFile, content)); }
    // The result is the parser's return value; the tests below rely on a failed parse leaving list
    // as it was.
    bool parse() { return c331_osd_menu::get_json_omenu_para(c331_osd_menu::kMenuFile, &list); }
    const c331_osd::Params &p() const { return osd->params(); }
    OSD_LIST list;
};

TEST_F(OsdMenuTest, ParsesAndRendersTheFirstCaption)
{
    // The third line of the text is a three-byte UTF-8 character followed by '!', and the second
    // line is empty.
    writeMenu(menu({caption("[\"Hi\\n\\n\xe4\xb8\xad!\"]", "32", "32", ", \"h_align\": \"center\", \"v_align\": \"bottom\"")}));
    ASSERT_TRUE(parse());
    EXPECT_EQ(list[0].osdcount, 1);
    EXPECT_EQ(list[0].oactcount, 9);
    EXPECT_EQ(list[0].x, 100);
    EXPECT_EQ(list[0].layer, "buttom");
    EXPECT_EQ(list[0].h_align, "center");
    c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
    // Three lines, the middle one empty; the Chinese character is full width.
    EXPECT_EQ(p().g_unicode_line, 3);
    // Each character takes two bytes with the low byte second, so 'H' sits at index 1 and the
    // empty line has 0 there.
    EXPECT_EQ(p().osd_unicode_text[0][1], 'H');
    EXPECT_EQ(p().osd_unicode_text[1][1], 0);
    EXPECT_EQ(p().osd_unicode_text[2][0], 0x4E);
    // The third line counts the wide character and the '!' separately, giving 2 characters in all.
    EXPECT_EQ(p().osd_line_wide_count[2], 1);
    EXPECT_EQ(p().osd_line_narrow_count[2], 1);
    EXPECT_EQ(p().osd_line_char_count[2], 2);
    EXPECT_EQ(p().PM_OSD_EN, 1);
    EXPECT_EQ(p().PM_OSD_DATA_MODE, 1);
    EXPECT_EQ(p().PS_BG_COLOR, 0x0000FF);   // FF0000 as 0xBBGGRR
    EXPECT_EQ(p().PS_CHAR_COLOR, 0x80FF00); // 00FF80 as 0xBBGGRR
    EXPECT_EQ(p().PS_BG_TRANS, 0);
    EXPECT_EQ(p().PM_OSD_SCROLL_MODE, 4); // effect 2
    EXPECT_EQ(p().PM_OSD_SCROLL_SPEED, 30);
    EXPECT_EQ(p().osd_layer_bottom, 1);
    EXPECT_EQ(p().PS_CHAR_HST, 4);
    EXPECT_EQ(p().PS_CHAR_VST, 6);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[0], 100);
    // The right offset is 3840 - w - x, which with w 600 and x 100 is 3140; 3840 is twice the 1920
    // passed in.
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[1], 3840 - 600 - 100);
    EXPECT_EQ(p().g_osd_h_alignment_vardo, 1);
    // Bottom: (200 - 3 x 32) / 1.
    EXPECT_EQ(p().g_osd_v_alignment_value_vardo, 200 - 96);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(root.file(c331_osd_menu::kMenuFile))));
}

TEST_F(OsdMenuTest, FontSizesAndEffects)
{
    struct Size {
        const char *w, *h;
        int zoom, is64, dbl;
    } sizes[] = {{"32", "32", 0, 0, 0}, {"64", "64", 0, 1, 0}, {"128", "128", 1, 1, 0}, {"256", "256", 1, 1, 1}};
    for (const Size &s : sizes) {
        writeMenu(menu({caption("[\"a\"]", s.w, s.h)}));
        ASSERT_TRUE(parse());
        c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
        EXPECT_EQ(p().PM_OSD_HZOOM_EN, s.zoom) << s.w;
        EXPECT_EQ(p().PM_OSD_VZOOM_EN, s.zoom) << s.w;
        EXPECT_EQ(p().PM_OSD_CHAR_64DOT, s.is64) << s.w;
        EXPECT_EQ(p().osd_char_double, s.dbl) << s.w;
    }
    // 64 by 32: only the 32-dot cells; zoom and double stay as they were.
    writeMenu(menu({caption("[\"a\"]", "64", "32")}));
    ASSERT_TRUE(parse());
    c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
    EXPECT_EQ(p().PM_OSD_CHAR_64DOT, 0);
    EXPECT_EQ(p().PM_OSD_HZOOM_EN, 1);
    EXPECT_EQ(p().osd_char_double, 1);

    // Each pair is the file's effect and the scroll mode expected for it; the mapping is not in
    // order.
    const int effects[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 1}, {4, 2}};
    for (const auto &e : effects) {
        std::string c = caption();
        // 11 is the length of "\"effect\": 2" in the stock caption.
        c.replace(c.find("\"effect\": 2"), 11, "\"effect\": " + std::to_string(e[0]));
        writeMenu(menu({c}));
        ASSERT_TRUE(parse());
        c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
        EXPECT_EQ(p().PM_OSD_SCROLL_MODE, e[1]) << e[0];
    }
    std::string c = caption();
    c.replace(c.find("\"effect\": 2"), 11, "\"effect\": 7");
    writeMenu(menu({c}));
    ASSERT_TRUE(parse());
    c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
    // Effect 7 has no mapping, so the scroll mode keeps the 2 set by effect 4 in the last loop
    // round.
    EXPECT_EQ(p().PM_OSD_SCROLL_MODE, 2); // the last one set (effect 4)
}

// Layer, h_align and v_align are optional in a text caption: absent, they
// are "", "left" and "top" in every caption of the file, whatever an earlier
// file set. The caption is 200 high and holds one 32-dot line.
TEST_F(OsdMenuTest, AbsentLayerAndAlignmentTakeTheirDefaultsInEveryFile)
{
    struct Case {
        const char *layer, *hAlign, *vAlign;
    } cases[] = {{nullptr, "center", "center"},
                 {"buttom", nullptr, "center"},
                 {"buttom", "center", nullptr},
                 {nullptr, nullptr, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.layer ? c.layer : "-") << " " << (c.hAlign ? c.hAlign : "-") << " "
                                        << (c.vAlign ? c.vAlign : "-"));
        // A file that sets all three keys is parsed and rendered first, so an absent key must
        // overwrite a value from before. Right alignment gives 2, and bottom gives 200 - 32 = 168.
        const std::string before = textCaption("buttom", "right", "bottom");
        writeMenu(menu({before, before, before}, 3));
        ASSERT_TRUE(parse());
        c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
        ASSERT_EQ(p().osd_layer_bottom, 1);
        ASSERT_EQ(p().g_osd_h_alignment_vardo, 2);
        ASSERT_EQ(p().g_osd_v_alignment_value_vardo, 200 - 32);

        const std::string after = textCaption(c.layer, c.hAlign, c.vAlign);
        writeMenu(menu({after, after, after}, 3));
        ASSERT_TRUE(parse());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list[i].layer, c.layer ? c.layer : "") << "caption " << i;
            EXPECT_EQ(list[i].h_align, c.hAlign ? c.hAlign : "left") << "caption " << i;
            EXPECT_EQ(list[i].v_align, c.vAlign ? c.vAlign : "top") << "caption " << i;
        }
        c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
        EXPECT_EQ(p().osd_layer_bottom, c.layer ? 1 : 0);
        EXPECT_EQ(p().g_osd_h_alignment_vardo, c.hAlign ? 1 : 0);
        // Centred gives (200 - 32) / 2 = 84, and the default top gives 0.
        EXPECT_EQ(p().g_osd_v_alignment_value_vardo, c.vAlign ? (200 - 32) / 2 : 0);
    }
}

TEST_F(OsdMenuTest, NumbersAtTheEndsOfIntAreLaidOut)
{
    // Speed x 10 is taken whole: 214748365 x 10 = 0x80000002 keeps 2.
    const struct {
        const char *speed;
        int32_t kept;
    } speeds[] = {{"214748365", 2}, {"-214748365", -2}, {"2147483647", 0xF6}, {"-2147483648", 0}};
    for (const auto &s : speeds) {
        std::string c = caption();
        // 10 is the length of "\"speed\": 3". Each of these speeds times 10 is out of int range,
        // so the expected value is what the renderer keeps, not the product.
        c.replace(c.find("\"speed\": 3"), 10, std::string("\"speed\": ") + s.speed);
        writeMenu(menu({c}));
        ASSERT_TRUE(parse()) << s.speed;
        c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
        EXPECT_EQ(p().PM_OSD_SCROLL_SPEED, s.kept) << s.speed;
    }
    // A caption far off the screen: the window sums stay inside int.
    std::string c = caption("[\"far\"]", "32", "32", "", "2147483647");
    c.replace(c.find("\"w\": 600"), 8, "\"w\": -2147483648");
    c.replace(c.find("\"h\": 200"), 8, "\"h\": -2147483648");
    writeMenu(menu({c}));
    ASSERT_TRUE(parse());
    EXPECT_EQ(list[0].x, 2147483647);
    c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
    // A left offset of INT_MAX comes out as 1 << 20.
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[0], 1 << 20);
    // The window is built from these extremes and its width must still not go negative.
    osd->set_osd(0, 1);
    EXPECT_GE(p().OSD_WIN.HW, 0);
}

TEST_F(OsdMenuTest, LongTextsAreCutWhenShown)
{
    std::string longLine(200, 'x');
    std::string lines;
    for (int i = 0; i < 70; ++i)
        lines += (i ? "\\n" : "") + std::string(i == 0 ? longLine : "L" + std::to_string(i));
    writeMenu(menu({caption("[\"" + lines + "\"]")}));
    ASSERT_TRUE(parse());
    c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
    EXPECT_EQ(p().g_unicode_line, 64);
    EXPECT_EQ(p().osd_line_char_count[0], 128);
    // Index 2 * 127 + 1 is the low byte of the 128th character, the last one kept.
    EXPECT_EQ(p().osd_unicode_text[0][2 * 127 + 1], 'x');
    EXPECT_EQ(p().osd_unicode_text[63][1], 'L');
    EXPECT_EQ(p().osd_unicode_text[63][3], '6');
    EXPECT_EQ(p().osd_unicode_text[63][5], '3');
}

TEST_F(OsdMenuTest, UnusableFilesLeaveTheListAndTheFile)
{
    writeMenu(menu({caption("[\"good\"]")}));
    ASSERT_TRUE(parse());
    // The good entry is copied so that every refused file can be checked against it.
    const OMENU_PARA good = list[0];
    struct Case {
        const char *name;
        std::string content;
    } cases[] = {
        {"syntax error", menu({caption()}).substr(0, 80)},
        {"missing osdcount", "{\"name\": \"x\", \"oactcount\": 1, \"menu\": [" + caption() + "]}"},
        {"missing menu", "{\"osdcount\": 1, \"oactcount\": 1}"},
        {"missing fonth", menu({caption("[\"t\"]", "32", "32").replace(caption().find("\"fonth\": 32, "), 13, "")})},
        {"text for a number", menu({caption("[\"t\"]", "32", "32", "", "\"ten\"")})},
        {"fraction for a number", menu({caption("[\"t\"]", "32", "32", "", "1.5")})},
        {"number too large", menu({caption("[\"t\"]", "32", "32", "", "99999999999")})},
        {"texts not an array", menu({caption("\"plain\"")})},
        {"texts empty", menu({caption("[]")})},
        {"texts of objects", menu({caption("[{\"a\": 1}]")})},
        {"texts an object", menu({caption("{\"a\": \"b\"}")})},
        {"pos a number", menu({caption().replace(caption().find("\"pos\": {"), 8, "\"pos\": 5, \"p\": {")})},
        // An uploaded menu file may be megabytes of brackets.
        {"nested a million deep", std::string(1000000, '[')},
    };
    // Each bad file must make the parse fail, leave list[0] unchanged and leave the file on disk.
    for (const Case &c : cases) {
        writeMenu(c.content);
        EXPECT_FALSE(parse()) << c.name;
        EXPECT_EQ(list[0].texts, good.texts) << c.name;
        EXPECT_EQ(list[0].x, good.x) << c.name;
        EXPECT_EQ(list[0].osdcount, good.osdcount) << c.name;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(root.file(c331_osd_menu::kMenuFile)))) << c.name;
    }
    // None of the refusals may run an external command.
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
    // A missing file is refused the same way, and the list keeps its entry.
    QFile::remove(QString::fromStdString(root.file(c331_osd_menu::kMenuFile)));
    EXPECT_FALSE(parse());
    EXPECT_EQ(list[0].texts, good.texts);
}

TEST_F(OsdMenuTest, OsdcountZeroReadsOnlyTheCountsAndShowsNothing)
{
    writeMenu(menu({caption("[\"first\"]")}));
    ASSERT_TRUE(parse());
    // With osdcount 0 the parse succeeds, but only the counts are taken; the captions, "second"
    // among them, are not read.
    writeMenu(menu({caption("[\"second\"]")}, 0));
    ASSERT_TRUE(parse());
    EXPECT_EQ(list[0].osdcount, 0);
    EXPECT_EQ(list[0].texts, "first");
    // The whole parameter block is compared bytewise, so any field that set_OSD_para touched would
    // show.
    const c331_osd::Params before = p();
    c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
    EXPECT_EQ(std::memcmp(&before, &p(), sizeof before), 0);
}

TEST_F(OsdMenuTest, FirstThreeOfFiveCaptionsAreRead)
{
    std::vector<std::string> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(caption("[\"c" + std::to_string(i) + "\"]"));
    // osdcount stays at the menu's default of 1, yet the first three list entries are still
    // filled, from c0 to c2.
    writeMenu(menu(five));
    ASSERT_TRUE(parse());
    EXPECT_EQ(list[0].texts, "c0");
    EXPECT_EQ(list[1].texts, "c1");
    EXPECT_EQ(list[2].texts, "c2");
}

TEST_F(OsdMenuTest, WidthAndTopAreCutToTheLedSize)
{
    writeMenu(menu({caption("[\"a\"]")}));
    ASSERT_TRUE(parse());
    // The width and top are set past the 1920 x 1080 screen after parsing, so only set_OSD_para
    // limits them.
    list[0].w = 5000;
    list[0].y = 3000;
    c331_osd_menu::set_OSD_para(&list[0], *osd, 1920, 1080);
    // The width is cut to 1920, so the right offset is 3840 - 1920 - 100 = 1820, and y 3000 is cut
    // to 1080.
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[1], 3840 - 1920 - 100);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[2], 1080);
}

} // namespace
