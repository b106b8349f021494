#include "protocol/networkmanage.h"

#include "core/global.h"
#include "platform/line_log.h"
#include "platform/net_reach.h"
#include "protocol/net_rules.h"

#include <cstdio>
#include <mutex>

networkManage *networkManage::p_networkManage = nullptr;

networkManage *networkManage::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        p_networkManage = new networkManage;
        p_networkManage->initialize();
    });
    return p_networkManage;
}

networkManage::networkManage()
    : control_(new TcpLinkPort("acceptThread", {message_deal::LinkTcp, true, true, true})),
      fixed_(new TcpLinkPort("accept_10002", {message_deal::LinkTcp, false, true, false}))
{
}

int networkManage::initialize()
{
    if (g_networkMode.load())
        control_->open(platform::NetReach::listenPort(int(g_port.load())));
    fixed_->open(platform::NetReach::listenPort(NetRules::kTcpFixedPort));
    if (!control_->start() || !fixed_->start()) {
        platform::LineLog::print("create accept thread failed\n");
        return 255;
    }
    return 0;
}

void networkManage::passby_reply(const uint8_t *answer, uint32_t len)
{
    control_->passby_answer(answer, len);
}
