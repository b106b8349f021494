#include "protocol/udpnetmanage.h"

#include <mutex>

udpnetManage *udpnetManage::p_udpnetManage = nullptr;

udpnetManage *udpnetManage::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_udpnetManage = new udpnetManage; });
    return p_udpnetManage;
}

udpnetManage::udpnetManage() = default;
