// The access point's start-up and reset steps: which commands run in which
// state, with the Wi-Fi switch on, off and at other values, and around
// restart requests.
#include "wifi_fixture.h"

namespace {

const std::string kAddress = "ifconfig wlan0 192.168.22.101";
const std::string kDhcp = "udhcpd -fS /etc/udhcpd.conf &";
const std::string kHostapd = "/usr/bin/hostapd /etc/rtl_hostapd_2G.conf -B";
const std::string kPidofHostapd = "pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf";
const std::string kPidofDhcp = "pidof /usr/sbin/udhcpd  /etc/udhcpd.conf";
// Each start-up step runs one of these commands, in this order.
const std::vector<std::string> kStartUp = {kAddress, kDhcp, kHostapd};
// These are only the two lookups; "kill" lines follow only when a lookup prints process ids, and
// the default script prints none.
const std::vector<std::string> kStop = {kPidofHostapd, kPidofDhcp};

class WifiSteps : public WifiFixture {
protected:
    // Runs `steps` start-up steps and returns the commands they ran.
    std::vector<std::string> startUp(int steps)
    {
        // The journal is emptied first, so the result holds only the commands of these steps.
        platform::CommandRunner::clearJournal();
        for (int i = 0; i < steps; ++i)
            wifi->wifi_ap_start_up();
        return journal();
    }
    std::vector<std::string> reset()
    {
        platform::CommandRunner::clearJournal();
        // Every reset step in these tests returns 1, whatever it does.
        EXPECT_EQ(wifi->wifi_reset(), 1);
        return journal();
    }
};

} // namespace

TEST_F(WifiSteps, StartUpAddressesWlan0ThenStartsBothDaemons)
{
    EXPECT_EQ(startUp(1), std::vector<std::string>{kAddress});
    EXPECT_EQ(wifi_ap_state.load(), 1);
    EXPECT_EQ(startUp(1), std::vector<std::string>{kDhcp});
    EXPECT_EQ(wifi_ap_state.load(), 2);
    EXPECT_EQ(startUp(1), std::vector<std::string>{kHostapd});
    EXPECT_EQ(wifi_ap_state.load(), 3);
    // At state 3 further steps run nothing and the state stays at 3.
    EXPECT_TRUE(startUp(5).empty());
    EXPECT_EQ(wifi_ap_state.load(), 3);
    // With nothing requested and the switch on, the reset steps do nothing.
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
}

TEST_F(WifiSteps, FailedCommandsStillAdvanceTheSteps)
{
    // An exit status of 256 (non-zero) from each command does not hold the state back; it still
    // reaches 3.
    platform::CommandRunner::script("ifconfig wlan0", 256);
    platform::CommandRunner::script("udhcpd", 256);
    platform::CommandRunner::script("/usr/bin/hostapd", 256);
    EXPECT_EQ(startUp(3), kStartUp);
    EXPECT_EQ(wifi_ap_state.load(), 3);
}

TEST_F(WifiSteps, SwitchedOffFromTheStartNothingRuns)
{
    // Switch value 1 means off. Start-up never leaves state 0, and the reset steps park the flag
    // at 2 without running anything.
    setSwitch(1);
    EXPECT_TRUE(startUp(5).empty());
    EXPECT_EQ(wifi_ap_state.load(), 0);
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(g_wifi_reset_flag.load(), 2);
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(g_wifi_reset_flag.load(), 2);
}

TEST_F(WifiSteps, RestartStopsThenStartsFromTheFirstStep)
{
    bringUp();
    wifi->set_wifi_reset_flag();
    // The first reset step after a request stops the daemons and sets the flag to 2 while leaving
    // the state. The second step clears both the flag and the state, which lets start-up begin
    // again at the address.
    EXPECT_EQ(reset(), kStop);
    EXPECT_EQ(g_wifi_reset_flag.load(), 2);
    EXPECT_EQ(wifi_ap_state.load(), 3);  // the stop leaves the state
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
    EXPECT_EQ(wifi_ap_state.load(), 0);
    EXPECT_EQ(startUp(3), kStartUp);
    EXPECT_TRUE(reset().empty());
}

TEST_F(WifiSteps, StopKillsOnlyTheProcessIdsFound)
{
    // Each row gives the hostapd lookup output, the udhcpd lookup output and the expected kill
    // lines. Several ids on one line go into one kill. The ids 0 and 1, negative or non-numeric
    // tokens, and "12345678" are never killed.
    const std::tuple<const char *, const char *, std::vector<std::string>> table[] = {
        {"", "", {}},
        {"1234\n", "", {"kill -9 1234"}},
        {"1234 5678\n", "99\n", {"kill -9 1234 5678", "kill -9 99"}},
        {"1\n", "0\n", {}},
        {"-1\n", "12a\n", {}},
        {"1234 -1 x\n", "", {"kill -9 1234"}},
        {"12345678\n", "", {}},
    };
    for (const auto &row : table) {
        platform::CommandRunner::script("pidof /usr/bin/hostapd", 0, std::get<0>(row));
        platform::CommandRunner::script("pidof /usr/sbin/udhcpd", 0, std::get<1>(row));
        platform::CommandRunner::clearJournal();
        wifi->stop_daemons();
        std::vector<std::string> kills;
        // Only kill lines are compared, because the two lookups run in every row.
        for (const auto &line : journal())
            if (line.rfind("kill", 0) == 0)
                kills.push_back(line);
        EXPECT_EQ(kills, std::get<2>(row)) << std::get<0>(row) << "|" << std::get<1>(row);
        // hostapd is looked up (and ended) before the DHCP server.
        const auto j = journal();
        ASSERT_GE(j.size(), 2u);
        EXPECT_EQ(j.front(), kPidofHostapd);
    }
}

TEST_F(WifiSteps, RestartDuringStartUpStopsNothingAndBeginsAgain)
{
    startUp(1);
    ASSERT_EQ(wifi_ap_state.load(), 1);
    wifi->set_wifi_reset_flag();
    // At state 1 no daemon has started yet, so this step runs no stop and only sets the flag to 2.
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(g_wifi_reset_flag.load(), 2);
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(wifi_ap_state.load(), 0);
    EXPECT_EQ(startUp(3), kStartUp);
}

TEST_F(WifiSteps, SwitchOffAndOnAgain)
{
    bringUp();
    // The page's off: the byte and both stop commands at once.
    setSwitch(1);
    platform::CommandRunner::clearJournal();
    wifi->stop_daemons();
    EXPECT_EQ(journal(), kStop);
    // The next reset step stops again and then keeps them down.
    EXPECT_EQ(reset(), kStop);
    EXPECT_EQ(g_wifi_reset_flag.load(), 2);
    EXPECT_EQ(wifi_ap_state.load(), 3);
    EXPECT_TRUE(reset().empty());
    EXPECT_TRUE(startUp(3).empty());
    // The page's on: the byte and a restart request.
    setSwitch(0);
    wifi->set_wifi_reset_flag();
    EXPECT_EQ(reset(), kStop);
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(wifi_ap_state.load(), 0);
    EXPECT_EQ(startUp(3), kStartUp);
}

TEST_F(WifiSteps, SwitchAtAnotherValue)
{
    bringUp();
    setSwitch(2);
    // Value 2 does not count as off, so nothing is stopped without a request. Yet start-up below
    // stays at 0, so among the values tried only 0 lets it run.
    EXPECT_TRUE(reset().empty());  // only the value 1 is "off"
    wifi->set_wifi_reset_flag();
    EXPECT_EQ(reset(), kStop);
    EXPECT_TRUE(reset().empty());
    EXPECT_EQ(wifi_ap_state.load(), 0);
    EXPECT_TRUE(startUp(3).empty());
    EXPECT_EQ(wifi_ap_state.load(), 0);
}

TEST_F(WifiSteps, AddressThatIsNotIPv4IsNeverGivenToTheCommand)
{
    g_str_wifi_ip = QStringLiteral("192.168.22.101;reboot");
    // The manager is built after the bad address is set, so it takes that address as its own.
    K48_WIFI_CONFIG other;
    K48_WIFI_CONFIG::p_wifi = &other;
    other.reset_state();
    platform::CommandRunner::clearJournal();
    other.wifi_ap_start_up();
    EXPECT_TRUE(journal().empty());
    // The address step is skipped without a command, yet still advances the state.
    EXPECT_EQ(wifi_ap_state.load(), 1);  // skipped, the daemons still start
    other.wifi_ap_start_up();
    other.wifi_ap_start_up();
    EXPECT_EQ(journal(), (std::vector<std::string>{kDhcp, kHostapd}));
    // The global pointer is restored before the local manager goes out of scope at the closing
    // brace.
    K48_WIFI_CONFIG::p_wifi = wifi.get();
}

TEST_F(WifiSteps, InitializeStartsAtStepZeroWithTheConfiguredAddress)
{
    // Stale values are set so that reset_state() is seen to clear the state and flag and to stamp
    // all three timers with G_timeTicks, here 777.
    wifi_ap_state = 3;
    g_wifi_reset_flag = 1;
    G_timeTicks = 777;
    g_str_wifi_ip = QStringLiteral("10.9.8.7");
    K48_WIFI_CONFIG other;
    other.reset_state();
    EXPECT_EQ(wifi_ap_state.load(), 0);
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
    EXPECT_EQ(wifi_ap_timeticks.load(), 777u);
    EXPECT_EQ(wifi_reset_timeticks.load(), 777u);
    EXPECT_EQ(wifi_sta_timeticks.load(), 777u);
    EXPECT_EQ(other.record().ap_ip, "10.9.8.7");
    EXPECT_EQ(other.configured_ip(), "10.9.8.7");
    EXPECT_EQ(other.record().ap_ssid, QString());
    // G_timeTicks is global, so it is put back for the tests that follow.
    G_timeTicks = 0;
}
