/*
 * Saves the IP address, mask and gateway to the configuration, runs sync, waits briefly, and then
 * reapplies the IP settings from Utils.
 */
#include "gui/network_address.h"

#include "core/config_engine.h"
#include "core/utils.h"

#include <QThread>

void NetworkAddress::store(const QString &address, const QString &mask, const QString &gateway)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    config->write_config_variants(
        {{ConfigItem::IPAddress, address}, {ConfigItem::SubNetMask, mask}, {ConfigItem::GateWay, gateway}});
    Utils::system_mutex(QStringLiteral("sync"), {"sync"});
    QThread::usleep(100);
    Utils::initIPAddress();
}
