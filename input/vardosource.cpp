#include "input/vardosource.h"

#include <mutex>

vardosource *vardosource::p_vardo_source = nullptr;

vardosource *vardosource::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_vardo_source = new vardosource; });
    return p_vardo_source;
}

vardosource::vardosource() = default;

void vardosource::initialize()
{
}
