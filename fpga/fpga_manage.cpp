#include "fpga/fpga_manage.h"

#include <mutex>

fpga_manage *fpga_manage::p_fpga_manage = nullptr;

fpga_manage *fpga_manage::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_fpga_manage = new fpga_manage; });
    return p_fpga_manage;
}

fpga_manage::fpga_manage() = default;

void fpga_manage::initialize_start()
{
}
