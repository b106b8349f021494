// The device information (0xA4 sub 16) while the Wi-Fi manager exists: its
// record fills bytes 217-402 and the answer grows to 394 bytes.
#include "wifi_fixture.h"

namespace {

class WifiDeviceInfo : public WifiFixture {
protected:
    void SetUp() override
    {
        WifiFixture::SetUp();
        // The device information asks the manager for its record, as wired in the program.
        message_deal::wifi_record = &K48_WIFI_CONFIG::record_for_device_info;
    }

    // Answer bytes `from`..`to` of the frame (frame offsets).
    Bytes span(const Bytes &answer, size_t from, size_t to) const
    {
        return Bytes(answer.begin() + long(from - 10), answer.begin() + long(to - 10 + 1));
    }
    bool zeros(const Bytes &answer, size_t from, size_t to) const
    {
        return std::all_of(answer.begin() + long(from - 10), answer.begin() + long(to - 10 + 1),
                           [](uint8_t v) { return v == 0; });
    }
};

const char kWlan1[] = "wlan1     Link encap:Ethernet  HWaddr 7C:DD:90:0A:0B:0C  \n"
                      "          inet addr:10.1.2.3  Bcast:10.1.2.255  Mask:255.255.254.0\n";
const char kRoutes[] = "0.0.0.0         10.1.2.1        0.0.0.0         UG    0      0        0 wlan1\n";

} // namespace

TEST_F(WifiDeviceInfo, RecordFieldsAfterACheck)
{
    platform::CommandRunner::script("ifconfig wlan0", 0, kIfconfigWlan0);
    platform::CommandRunner::script("ifconfig wlan1", 0, kWlan1);
    platform::CommandRunner::script("route -n", 0, kRoutes);
    g_4G_property.update([](auto &bytes) {
        for (int i = 0; i < 24; ++i)
            bytes[size_t(i)] = uint8_t('a' + i);
    });
    g_port = 5005;
    wifi->at_reply(QStringLiteral("AT+CHECKDATA"));

    Bytes a;
    ASSERT_EQ(run(withPayload(0xA4, {16}), &a), 394u);
    EXPECT_EQ(span(a, 217, 223), (Bytes{2, 0x00, 0xE0, 0x4C, 0x81, 0x92, 0x01}));
    EXPECT_TRUE(zeros(a, 224, 287));
    EXPECT_EQ(span(a, 288, 293), (Bytes{0x8D, 0x13, 192, 168, 22, 101}));
    EXPECT_EQ(span(a, 294, 299), (Bytes{0x7C, 0xDD, 0x90, 0x0A, 0x0B, 0x0C}));
    EXPECT_TRUE(zeros(a, 300, 363));
    EXPECT_EQ(span(a, 364, 378), (Bytes{0x8D, 0x13, 10, 1, 2, 3, 255, 255, 254, 0, 10, 1, 2, 1, 24}));
    Bytes id(24);
    for (int i = 0; i < 24; ++i)
        id[size_t(i)] = uint8_t('a' + i);
    EXPECT_EQ(span(a, 379, 402), id);
    EXPECT_EQ(a.back(), 0);  // byte 403
    // The fields before it stay as without the manager.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 11), (Bytes{0, 0x10, 0x8D, 1, 1, 0x52, 0x76, 0x27, 0x0B, 1, 2}));
    g_4G_property.clear();
}

TEST_F(WifiDeviceInfo, FieldsThatDoNotParseGiveZeros)
{
    // Before any check the record holds only the configured address.
    Bytes a;
    ASSERT_EQ(run(withPayload(0xA4, {16}), &a), 394u);
    EXPECT_TRUE(zeros(a, 217, 289));
    EXPECT_EQ(span(a, 290, 293), (Bytes{192, 168, 22, 101}));
    EXPECT_TRUE(zeros(a, 294, 377));
    EXPECT_EQ(a[378 - 10], 24);

    // Probes that found nothing ("ERR") and a wrong port text.
    platform::CommandRunner::script("ifconfig", 256);
    platform::CommandRunner::script("route -n", 256);
    g_port = 70000;
    wifi->at_reply(QStringLiteral("AT+CHECKDATA"));
    ASSERT_EQ(run(withPayload(0xA4, {16}), &a), 394u);
    EXPECT_EQ(a[217 - 10], 2);
    EXPECT_TRUE(zeros(a, 218, 223));
    EXPECT_TRUE(zeros(a, 288, 299));
    EXPECT_EQ(span(a, 364, 365), (Bytes{0x8D, 0x13}));
    EXPECT_TRUE(zeros(a, 366, 377));
    g_port = 5005;
}

TEST_F(WifiDeviceInfo, WithoutTheManagerTheAnswerIsShort)
{
    K48_WIFI_CONFIG::p_wifi = nullptr;
    EXPECT_EQ(run(withPayload(0xA4, {16})), 233u);
    K48_WIFI_CONFIG::p_wifi = wifi.get();
    EXPECT_EQ(run(withPayload(0xA4, {16})), 394u);
}
