#include "cloud/networkclient_manage.h"

#include <mutex>

networkclient_Manage *networkclient_Manage::p_networkclient_Manage = nullptr;

networkclient_Manage *networkclient_Manage::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_networkclient_Manage = new networkclient_Manage; });
    return p_networkclient_Manage;
}

networkclient_Manage::networkclient_Manage() = default;
