#include "protocol/networkmanage.h"

#include <mutex>

networkManage *networkManage::p_networkManage = nullptr;

networkManage *networkManage::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_networkManage = new networkManage; });
    return p_networkManage;
}

networkManage::networkManage() = default;
