// Fuzz target of the name file "/data/configs/alias.json" (an upload may put
// anything of up to 0x60000 bytes there): the input becomes the file and a
// name is looked up in it as the pages do. A found name (answer 1) is the
// entry with the asked id, switched on and not empty; the answer is 0 or 1.
//
// Input layout: byte 0 the list (source, usermode, win, crop), byte 1 the
// id; byte 2 bit 0 set: the rest is run-length coded (a count byte, then the
// byte repeated count + 1 times), so that files near the size an upload
// allows come from short inputs; otherwise the rest is the file as it stands.
#include "fuzz_support.h"

#include "core/alias.h"

namespace {

constexpr size_t kUploadLimit = 0x60000;
const char *const kAliasFile = "/data/configs/alias.json";

void world()
{
    static const bool made = [] {
        fuzz::processRoot("alias_fuzz");
        return true;
    }();
    (void)made;
}

std::vector<uint8_t> content(fuzz::Input &in, bool coded)
{
    if (!coded)
        return in.bytes(kUploadLimit);
    std::vector<uint8_t> out;
    while (in.left() >= 2 && out.size() < kUploadLimit) {
        const size_t count = size_t(in.byte()) + 1;
        out.insert(out.end(), std::min(count, kUploadLimit - out.size()), in.byte());
    }
    return out;
}

int fuzzOne(const uint8_t *data, size_t size)
{
    world();
    static const char *const lists[] = {"source", "usermode", "win", "crop"};
    fuzz::Input in(data, size);
    const std::string list = lists[in.byte() % 4];
    const int id = in.byte();
    const bool coded = in.byte() & 1;
    const std::vector<uint8_t> file = content(in, coded);
    fuzz::putFile(kAliasFile, file.data(), file.size());
    ALIAS_PARA found;
    found.id = -1;
    const int answer = get_json_alias_para(&found, list, id);
    if (answer != 0 && answer != 1)
        std::abort();
    if (answer == 1 && (found.id != id || found.valid == "off" || found.name.empty()))
        std::abort();
    return 0;
}

} // namespace

// The set-up is made before the first input, outside its time limit.
extern const fuzz::Target aliasTarget{"alias_fuzz", [] { world(); }, &fuzzOne};
