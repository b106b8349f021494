#pragma once
// The ids of the touch screen's pages, as g_page_focus holds them: the id of
// the page in front. Each is named after its page class.
//
//     g_page_focus = PageId::Option;
//     if (g_page_focus == PageId::InputChoose) ...
#include <cstdint>

namespace PageId {

enum Value : uint8_t {
    LockWindow = 0,
    MainWindow = 1,
    MachineState = 2,
    InputChoose = 3,
    CustomMode = 4,
    Option = 5,
    OutputSet = 6,
    InputCut = 7,
    EDIDset = 8,
    ImageLayout = 9,
    LinkOption = 10,
    ImageQuality = 11,
    AdvancedOption = 12,
    test_chart = 16,
    SmartMapping = 24,
};

// Every id above, in id order.
constexpr Value kAll[] = {LockWindow,  MainWindow, MachineState, InputChoose, CustomMode,
                          Option,      OutputSet,  InputCut,     EDIDset,     ImageLayout,
                          LinkOption,  ImageQuality, AdvancedOption, test_chart, SmartMapping};

// True when `id` names a page.
constexpr bool known(int id)
{
    for (Value v : kAll)
        if (v == id)
            return true;
    return false;
}

} // namespace PageId
