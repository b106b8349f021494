// The font library keeps a cache for the life of the process; the leak
// checker is told so (only read by builds with the address sanitizer).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
