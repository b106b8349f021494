#pragma once
// A fresh root, an empty command journal and a settings store that is built
// anew from the root's file by each test.
#include "core/config_engine.h"
#include "core/global.h"
#include "k48_test_root.h"
#include "platform/command_runner.h"
#include "platform/host/host_soc.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class SettingsFixture : public ::testing::Test {
protected:
    static constexpr const char *kEth0Check = "ifconfig eth0 &>/dev/null";

    void SetUp() override
    {
        ConfigEngine::destroyInstance();
        platform::HostSoc::instance().reset();
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::clearJournal();
        resetGlobals();
    }

    void TearDown() override
    {
        ConfigEngine::destroyInstance();
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::clearJournal();
        platform::HostSoc::instance().reset();
    }

    static void resetGlobals()
    {
        g_port = 5005;
        g_int_tcp_port = 5005;
        g_str_ip.clear();
        g_srt_mask.clear();
        g_str_gateway.clear();
        g_str_barcode.clear();
        g_str_wifi_ip = QStringLiteral("192.168.22.101");
        g_check_edid.clear();
        g_imagelayoutpassword.clear();
        g_check_source = 255;
        g_uKel_cloudserverip.clear();
        g_uKel_cloudserverport = 0;
        g_uKel_clouduserid.clear();
        g_uKel_controllername.clear();
        g_uKel_cloud = 0;
        g_zuv_max_pixel = 0xF00000;
        g_usb_grade_path.clear();
        g_lcd_lang_valid = 0;
        g_update_status = 0;
        std::fill(std::begin(g_pid), std::end(g_pid), '\0');
    }

    std::string settingsFile() const { return root.file("/data/configs/tcpip.ini"); }

    // Writes the settings file as plain text before the store is built.
    void writeSettingsText(const QByteArray &text) const
    {
        QFile f(QString::fromStdString(settingsFile()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    static void eth0Absent() { platform::CommandRunner::script(kEth0Check, 256); }

    static std::vector<std::string> journal() { return platform::CommandRunner::journal(); }

    K48TestRoot root;
};
