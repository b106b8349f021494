#pragma once
// A fresh root, an empty command journal, the process globals at their start
// values and a settings store that is built anew from the root's file by each
// test.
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
        resetProcessGlobals();
    }

    void TearDown() override
    {
        ConfigEngine::destroyInstance();
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::clearJournal();
        platform::HostSoc::instance().reset();
        resetProcessGlobals();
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
