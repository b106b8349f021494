#pragma once
// A fresh root with a parameter model and a settings store of its own, an
// empty command journal, and helpers that build request frames and run them
// through a dispatcher the way a link does.
#include "core/config_engine.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "k48_test_root.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "protocol/message_deal.h"
#include "protocol/protocol_phy.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void ensureProtocolApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_protocol";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Request header: destination, source 0xF010, five routing bytes, command.
inline Bytes header(uint8_t cmd, uint16_t dst = 0xF100)
{
    return Bytes{uint8_t(dst), uint8_t(dst >> 8), 0x10, 0xF0, 0, 0, 0, 0, 0, cmd};
}

// The wire form of a request: check byte added, escaped, framed.
inline Bytes wireOf(const Bytes &plain)
{
    Bytes f = plain;
    f.push_back(Utils::BCC(f.data(), uint32_t(f.size())));
    protocol_phy phy;
    Bytes wire(2 * f.size() + 4);
    uint8_t flag = 0;
    wire.resize(phy.data_re_transf_meaning(wire.data(), f.data(), uint32_t(f.size()), &flag));
    return wire;
}

inline void putLe(Bytes &b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// 0x60 / 0x61 request: address, length, two unread bytes, data.
inline Bytes ramRequest(uint8_t cmd, uint32_t address, uint16_t len, const Bytes &data = {}, uint16_t dst = 0xF100)
{
    Bytes f = header(cmd, dst);
    putLe(f, address, 4);
    putLe(f, len, 2);
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

inline Bytes withPayload(uint8_t cmd, const Bytes &payload, uint16_t dst = 0xF100)
{
    Bytes f = header(cmd, dst);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

class ProtocolFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureProtocolApp();
        resetProcessGlobals();
        g_debugSwitch = 0;
        platform::Paths::setRoot(root.path());
        ConfigEngine::destroyInstance();
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::clearJournal();
        g_lcd_lang_valid = 0x1001F;
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        model->load();
        ConfigEngine::pInstance();
        platform::CommandRunner::clearJournal();
    }

    void TearDown() override
    {
        ConfigEngine::destroyInstance();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        model.reset();
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::clearJournal();
        resetProcessGlobals();
    }

    // Runs the unescaped request (without check byte) through the dispatcher
    // as link `link` hands it in; `answer` gets bytes 10 .. 10 + N - 1.
    uint32_t run(const Bytes &request, Bytes *answer = nullptr, uint32_t link = message_deal::LinkTcp)
    {
        buffer.assign(message_deal::FRAME_CAPACITY, 0xEE);
        std::copy(request.begin(), request.end(), buffer.begin());
        const uint32_t n = deal.message_group_deal(buffer.data(), uint32_t(request.size()), link);
        if (answer)
            answer->assign(buffer.begin() + 10, buffer.begin() + 10 + n);
        return n;
    }

    Bytes answerOf(const Bytes &request, uint32_t link = message_deal::LinkTcp)
    {
        Bytes a;
        run(request, &a, link);
        return a;
    }

    std::string readFile(const std::string &systemPath) const
    {
        QFile f(QString::fromStdString(root.file(systemPath)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().toStdString();
    }

    bool journalHas(const std::string &line) const
    {
        for (const auto &l : platform::CommandRunner::journal())
            if (l == line)
                return true;
        return false;
    }

    RAM_PARA_BLOCK &block() { return model->ram_para; }
    uint8_t changed() const { return ParaHandoff::changed(); }

    K48TestRoot root;
    std::unique_ptr<ZuvRamPara> model;
    message_deal deal;
    Bytes buffer;
};
