#include "gui/network_address.h"

#include "core/config_engine.h"
#include "core/utils.h"

#include <QThread>

void NetworkAddress::store(const QString &address, const QString &mask, const QString &gateway)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    config->write_config_variant(ConfigItem::IPAddress, address);
    config->write_config_variant(ConfigItem::SubNetMask, mask);
    config->write_config_variant(ConfigItem::GateWay, gateway);
    Utils::system_mutex(QStringLiteral("sync"), {"sync"});
    QThread::usleep(100);
    Utils::initIPAddress();
}
