/*
 * Checks that Paths::map places absolute system paths under the K48TestRoot directory for both
 * std::string and QString, and that /data/configs and /mnt/usb1 exist there as directories. It
 * also checks that portOffset reads K48_PORT_OFFSET and takes only well-formed values.
 */
#include "k48_test_root.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Paths, MapsSystemPathsUnderTheRoot)
{
    K48TestRoot root;
    EXPECT_EQ(platform::Paths::map(std::string("/data/ram_device_info")), root.path() + "/data/ram_device_info");
    EXPECT_EQ(platform::Paths::map(QStringLiteral("/dev/mtd8")).toStdString(), root.path() + "/dev/mtd8");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root.file("/data/configs"))).isDir());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root.file("/mnt/usb1"))).isDir());
}

TEST(Paths, PortOffsetComesFromTheEnvironment)
{
    // Empty text, letters, a negative number, trailing junk and 70000 (above the 16-bit port
    // range) all give 0.
    struct Case { const char *value; int expected; } cases[] = {
        {"", 0}, {"100", 100}, {"abc", 0}, {"-5", 0}, {"12x", 0}, {"70000", 0},
    };
    for (const auto &c : cases) {
        setenv("K48_PORT_OFFSET", c.value, 1);
        EXPECT_EQ(platform::Paths::portOffset(), c.expected) << c.value;
    }
    unsetenv("K48_PORT_OFFSET");
}
