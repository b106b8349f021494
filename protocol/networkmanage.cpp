/*
 * Creates the single TCP link manager and binds its two listeners. pInstance runs construction and
 * initialize together under one once_flag, so later calls return the same object and their `cards`
 * is ignored. The control port is opened only while g_networkMode is set; port 10002 is always
 * opened.
 */
#include "protocol/networkmanage.h"

#include "core/global.h"
#include "platform/line_log.h"
#include "platform/net_reach.h"
#include "protocol/net_rules.h"

#include <cstdio>
#include <mutex>

networkManage *networkManage::p_networkManage = nullptr;

networkManage *networkManage::pInstance(CardForwarder *cards)
{
    static std::once_flag once;
    std::call_once(once, [cards] {
        p_networkManage = new networkManage(cards);
        p_networkManage->initialize();
    });
    return p_networkManage;
}

networkManage::networkManage(CardForwarder *cards)
    : control_(new TcpLinkPort("acceptThread", {message_deal::LinkTcp, true, true, true, cards})),
      fixed_(new TcpLinkPort("accept_10002", {message_deal::LinkTcp, false, true, false}))
{
}

int networkManage::initialize()
{
    if (g_networkMode.load())
        control_->open(platform::NetReach::listenPort(int(g_port.load())));
    fixed_->open(platform::NetReach::listenPort(NetRules::kTcpFixedPort));
    // If the control thread cannot start, the 10002 thread is not started either, because || stops
    // at the first failure.
    if (!control_->start() || !fixed_->start()) {
        platform::LineLog::print("create accept thread failed\n");
        return 255;
    }
    return 0;
}
