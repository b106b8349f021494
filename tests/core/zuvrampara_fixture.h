#pragma once
// A fresh root with a parameter model of its own (ZuvRamPara::p_zuvrampara_config
// points at it), the process globals at their start values (so no hook set
// and no change raised) and quiet diagnostics.
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/zuvrampara.h"
#include "k48_test_root.h"
#include "spin_until.h"

#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The parameter file under the root: the block as last saved.
constexpr const char *kRamParaFile = "/data/ram_device_info";

// An application object for one test when none exists (events, timers);
// dropped again at the end so that other tests can build their own.
class ScopedCoreApp {
public:
    ScopedCoreApp()
    {
        if (!QCoreApplication::instance())
            app_ = new QCoreApplication(argc_, argv_);
    }
    ~ScopedCoreApp() { delete app_; }
    ScopedCoreApp(const ScopedCoreApp &) = delete;
    ScopedCoreApp &operator=(const ScopedCoreApp &) = delete;

private:
    int argc_ = 1;
    char name_[10] = "test_core";
    char *argv_[2] = {name_, nullptr};
    QCoreApplication *app_ = nullptr;
};

class ParaModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        app = std::make_unique<ScopedCoreApp>();
        g_debugSwitch = 0;
        g_lcd_lang_valid = 0x1F;
    }

    void TearDown() override
    {
        model.reset();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        resetProcessGlobals();
        app.reset();
    }

    // A new model loaded from the root, as at start-up.
    ZuvRamPara &load()
    {
        model.reset();
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        model->load();
        return *model;
    }

    std::vector<uint8_t> readFile(const std::string &systemPath) const
    {
        QFile f(QString::fromStdString(root.file(systemPath)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray a = f.readAll();
        return std::vector<uint8_t>(a.begin(), a.end());
    }

    bool exists(const std::string &systemPath) const
    {
        return QFile::exists(QString::fromStdString(root.file(systemPath)));
    }

    void writeFile(const std::string &systemPath, const std::vector<uint8_t> &bytes) const
    {
        QFile f(QString::fromStdString(root.file(systemPath)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    }

    void writeText(const std::string &systemPath, const std::string &text) const
    {
        writeFile(systemPath, std::vector<uint8_t>(text.begin(), text.end()));
    }

    static uint16_t le16(const std::vector<uint8_t> &v, size_t off) { return uint16_t(v[off] | (v[off + 1] << 8)); }
    static void put16(std::vector<uint8_t> &v, size_t off, uint16_t x)
    {
        v[off] = uint8_t(x);
        v[off + 1] = uint8_t(x >> 8);
    }

    uint8_t changed() const { return ParaHandoff::changed(); }

    std::unique_ptr<ScopedCoreApp> app;
    K48TestRoot root;
    std::unique_ptr<ZuvRamPara> model;
};
