// Name-alias file reader: lookups by list and id, switched-off and empty
// names, duplicates, files that do not parse (never removed).
#include "core/alias.h"
#include "zuvrampara_fixture.h"

namespace {

const char *const kAlias = "/data/configs/alias.json";

struct AliasCase {
    const char *name;
    const char *file;  // nullptr: no file
    const char *list;
    int id;
    int result;
    bool filled;
    int outId;
    const char *outValid;
    const char *outName;
};

const char *const kStage = R"({"filename":"/data/configs/alias.json","namelist":{"source":[{"id":2,"valid":"on","name":"Stage"}]}})";

} // namespace

class AliasTest : public ParaModelTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(AliasTest, Lookup)
{
    const AliasCase c = GetParam();
    if (c.file)
        writeText(kAlias, c.file);
    ALIAS_PARA out;
    out.id = -7;
    out.valid = "before";
    out.name = "before";
    EXPECT_EQ(get_json_alias_para(&out, c.list, c.id), c.result);
    if (c.filled) {
        EXPECT_EQ(out.id, c.outId);
        EXPECT_EQ(out.valid, c.outValid);
        EXPECT_EQ(out.name, c.outName);
    } else {
        EXPECT_EQ(out.id, -7);
        EXPECT_EQ(out.name, "before");
    }
    // Whatever it held, the file is still there.
    EXPECT_EQ(exists(kAlias), c.file != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AliasTest,
    ::testing::Values(
        AliasCase{"found", kStage, "source", 2, 1, true, 2, "on", "Stage"},
        AliasCase{"otherId", kStage, "source", 3, 0, false, 0, "", ""},
        AliasCase{"otherList", kStage, "win", 2, 0, false, 0, "", ""},
        AliasCase{"switchedOff", R"({"namelist":{"source":[{"id":2,"valid":"off","name":"Stage"}]}})", "source", 2, 0,
                  true, 2, "off", "Stage"},
        AliasCase{"emptyName", R"({"namelist":{"crop":[{"id":4,"valid":"on","name":""}]}})", "crop", 4, 0, true, 4,
                  "on", ""},
        AliasCase{"anyValidButOff", R"({"namelist":{"win":[{"id":1,"valid":"yes","name":"Left"}]}})", "win", 1, 1,
                  true, 1, "yes", "Left"},
        AliasCase{"firstOfTwo",
                  R"({"namelist":{"usermode":[{"id":2,"valid":"on","name":"First"},{"id":2,"valid":"on","name":"Second"}]}})",
                  "usermode", 2, 1, true, 2, "on", "First"},
        AliasCase{"secondMemberOfTheSameList",
                  R"({"namelist":{"source":[{"id":1,"valid":"on","name":"A"}],"source":[{"id":4,"valid":"on","name":"B"}]}})",
                  "source", 4, 1, true, 4, "on", "B"},
        AliasCase{"utf8", "{\"namelist\":{\"source\":[{\"id\":0,\"valid\":\"on\",\"name\":\"\xe8\x88\x9e\xe5\x8f\xb0\"}]}}",
                  "source", 0, 1, true, 0, "on", "\xe8\x88\x9e\xe5\x8f\xb0"},
        AliasCase{"noFile", nullptr, "source", 2, 0, false, 0, "", ""},
        AliasCase{"onlyABrace", "{", "source", 2, 0, false, 0, "", ""},
        AliasCase{"notJson", "\x01\x02garbage", "source", 2, 0, false, 0, "", ""},
        AliasCase{"noNamelist", R"({"other":{"source":[{"id":2,"valid":"on","name":"X"}]}})", "source", 2, 0, false,
                  0, "", ""},
        AliasCase{"idNotANumber", R"({"namelist":{"source":[{"id":"two","valid":"on","name":"X"},{"id":2,"valid":"on","name":"Y"}]}})",
                  "source", 2, 1, true, 2, "on", "Y"},
        AliasCase{"missingMembers", R"({"namelist":{"source":[{"id":2}]}})", "source", 2, 0, true, 2, "", ""},
        AliasCase{"listNotAnArray", R"({"namelist":{"source":"text"}})", "source", 2, 0, false, 0, "", ""}),
    [](const ::testing::TestParamInfo<AliasCase> &i) { return std::string(i.param.name); });

TEST_F(ParaModelTest, AliasFileIsReadAnewOnEveryCall)
{
    ALIAS_PARA out;
    writeText(kAlias, "{");
    EXPECT_EQ(get_json_alias_para(&out, "source", 2), 0);
    writeText(kAlias, kStage);
    EXPECT_EQ(get_json_alias_para(&out, "source", 2), 1);
    EXPECT_EQ(out.name, "Stage");
    EXPECT_EQ(get_json_alias_para(nullptr, "source", 2), 1);
}

// An upload may leave up to 0x60000 bytes in the name file: one nested deep
// enough to run the parser out of stack is refused (and stays), while a file
// nested as deep as the limit, with brackets inside strings not counted, is
// still read.
TEST_F(ParaModelTest, AliasFileNestedTooDeepIsRefused)
{
    ALIAS_PARA out;
    out.name = "before";
    writeText(kAlias, std::string(0x60000, '['));
    EXPECT_EQ(get_json_alias_para(&out, "source", 2), 0);
    EXPECT_EQ(out.name, "before");
    EXPECT_TRUE(exists(kAlias));

    const std::string deep = R"({"namelist":{"source":[{"id":2,"valid":"on","name":"[[{Stage","x":)";
    // Four levels so far; the member "x" takes the rest up to the limit.
    const std::string within = deep + std::string(28, '[') + std::string(28, ']') + "}]}}";
    writeText(kAlias, within);
    EXPECT_EQ(get_json_alias_para(&out, "source", 2), 1);
    EXPECT_EQ(out.name, "[[{Stage");
    const std::string beyond = deep + std::string(29, '[') + std::string(29, ']') + "}]}}";
    writeText(kAlias, beyond);
    EXPECT_EQ(get_json_alias_para(&out, "source", 2), 0);
}
