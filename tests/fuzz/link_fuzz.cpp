// The link-side fuzz targets in one program: it runs the target whose name it
// is started under (serial_fuzz, cloud_fuzz, text4g_fuzz, at_fuzz, file_fuzz,
// alias_fuzz, codec_fuzz are links to it), so the libraries are linked once for all.
#include "fuzz_support.h"

#include <cstdio>
#include <cstring>

extern const fuzz::Target serialTarget, cloudTarget, text4gTarget, atTarget, fileTarget, aliasTarget, codecTarget;

namespace {

const fuzz::Target *chosen = nullptr;

const char *baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const fuzz::Target *const targets[] = {&serialTarget, &cloudTarget, &text4gTarget, &atTarget,
                                           &fileTarget,   &aliasTarget, &codecTarget};
    const char *name = *argc > 0 ? baseName((*argv)[0]) : "";
    for (const fuzz::Target *t : targets)
        if (std::strcmp(name, t->name) == 0)
            chosen = t;
    if (!chosen) {
        std::fprintf(stderr, "%s: start me as one of:", name);
        for (const fuzz::Target *t : targets)
            std::fprintf(stderr, " %s", t->name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    chosen->init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return chosen->fuzzOne(data, size); }
