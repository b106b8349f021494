// The Ethernet settings the pages store: the communication page's Apply and
// the third factory reset level write the address, mask and gateway as one
// record, in one rewrite of the settings file, and put it on eth0.
#include "gui_fixture.h"

#include "core/config_engine.h"
#include "eth0_commands.h"
#include "file_rewrites.h"
#include "gui/network_address.h"
#include "gui/system/factory_reset.h"

#include <QSettings>
#include <functional>

namespace {

class NetworkAddressTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ConfigEngine::destroyInstance();
        ConfigEngine::pInstance();
        platform::CommandRunner::clearJournal();
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        ConfigEngine::destroyInstance();
    }
    QString setting(const char *key)
    {
        QSettings ini(QString::fromStdString(root.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("config/%1").arg(QLatin1String(key))).toString();
    }
};

TEST_F(NetworkAddressTest, AddressMaskAndGatewayAreStoredInOneRewriteAndApplied)
{
    // In this order: the page moves the address off the default, and the
    // factory reset brings the default back.
    const struct {
        const char *name;
        std::function<void()> store;
        const char *ip, *mask, *gateway;
    } cases[] = {
        {"page_apply", [] { NetworkAddress::store(QStringLiteral("10.20.30.40"), QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1")); }, "10.20.30.40",
         "255.0.0.0", "10.0.0.1"},
        {"factory_reset", [] { EXPECT_TRUE(FactoryReset::restoreNetwork()); }, "192.168.0.199", "255.255.255.0",
         "192.168.0.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::CommandRunner::clearJournal();
        FileRewrites rewrites(root.file("/data/configs/tcpip.ini"));
        ASSERT_TRUE(rewrites.ok());
        c.store();
        EXPECT_EQ(rewrites.count(), 1);
        EXPECT_EQ(setting("IPAddress"), QLatin1String(c.ip));
        EXPECT_EQ(setting("SubNetMask"), QLatin1String(c.mask));
        EXPECT_EQ(setting("GateWay"), QLatin1String(c.gateway));
        EXPECT_EQ(g_str_ip.get(), QLatin1String(c.ip));
        EXPECT_TRUE(holdsAddressCommands(platform::CommandRunner::journal(), 0,
                                         eth0AddressCommands(c.ip, c.mask, c.gateway)));
    }
    // At the default address the factory reset stores nothing.
    FileRewrites rewrites(root.file("/data/configs/tcpip.ini"));
    EXPECT_FALSE(FactoryReset::restoreNetwork());
    EXPECT_EQ(rewrites.count(), 0);
}

} // namespace
