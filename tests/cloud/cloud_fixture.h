#pragma once
// A fresh root with a parameter model of its own, empty cloud records, ticks
// set by hand, and helpers that write the cloud settings files, give FPGA 0
// a version and run request frames through the cloud command handler.
#include "cloud/message_deal_4g.h"
#include "cloud/message_deal_cloud_4g.h"
#include "cloud/networkclient_manage.h"
#include "bounded_thread.h"
#include "cloud_wire.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "k48_test_root.h"
#include "platform/paths.h"
#include "protocol/cloud_hooks.h"
#include "protocol/message_deal.h"

#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using cloudwire::Bytes;

// A cloud_barcode image: 0xAA, the text length (u16 big-endian), the text.
inline Bytes barcodeImage(const std::string &text, size_t declared)
{
    Bytes b{0xAA, uint8_t(declared >> 8), uint8_t(declared)};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
inline Bytes barcodeImage(const std::string &text) { return barcodeImage(text, text.size()); }

// Other threads changing the cloud settings under a reader: one rewrites
// cloud_barcode with two images in turn and reloads the cloud record after
// each (`reloads` times, or until stop() when 0), one writes 4G module
// reports (present, not online) through the control protocol until stop().
class SettingsChurn {
public:
    SettingsChurn(const Bytes &a, const Bytes &b, int reloads)
    {
        reloader_.reset(new BoundedThread([=] {
            for (int i = 0; reloads == 0 ? !stop_.load() : i < reloads; ++i) {
                const Bytes &f = i % 2 ? a : b;
                Utils::writeFileAtomic("/data/configs/cloud_barcode", f.data(), f.size());
                message_deal_4g::get_4G_property();
            }
            reloadsDone_ = true;
        }));
        reporter_.reset(new BoundedThread([this] {
            message_deal deal;
            std::vector<uint8_t> frame(message_deal::FRAME_CAPACITY);
            uint8_t n = 0;
            while (!stop_.load()) {
                const uint8_t req[] = {0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0,    0, 0x60, 0x00,
                                       0x00, 0x00, 0xA1, 4,    0, 0, 0, 0xAA, 1, 2,    n++};
                std::copy(std::begin(req), std::end(req), frame.begin());
                deal.message_group_deal(frame.data(), sizeof req, message_deal::LinkUdp);
            }
        }));
    }
    ~SettingsChurn() { stop(); }
    bool reloadsDone() const { return reloadsDone_.load(); }
    // Ends the churn; a thread that does not come back ends the program
    // (BoundedThread).
    void stop()
    {
        stop_ = true;
        reloader_.reset();
        reporter_.reset();
    }

private:
    std::atomic<bool> stop_{false}, reloadsDone_{false};
    std::unique_ptr<BoundedThread> reloader_, reporter_;
};

// The control links reach the cloud client `link` as in the program (the
// hooks carry it: unset them before it goes).
inline void wireCloudHooks(networkclient_Manage &link)
{
    CloudHooks::reload = &message_deal_4g::reload_4G_property;
    CloudHooks::connected = [&link] { return link.connected.load(); };
    CloudHooks::wake.bind(link, &networkclient_Manage::wake);
}

class CloudFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_cloud";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        resetProcessGlobals();
        g_debugSwitch = 0;
        resetGlobals();
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        model->load();
    }

    void TearDown() override
    {
        fpga.reset();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        model.reset();
        resetProcessGlobals();
        resetGlobals();
        g_debugSwitch = 254;
    }

    static void resetGlobals()
    {
        G_timeTicks = 1000;
        g_app_reset_flag = 0;
        G_reboot_tickTicks = 0;
        g_rconfig_device_zavodezav = 0;
        g_4G_RAM.clear();
        g_4G_property.clear();
        g_str_barcode = QStringLiteral(" ");
    }

    static Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

    // Writes a settings file under the root (folders made as needed).
    void writeFile(const std::string &systemPath, const Bytes &content) const
    {
        const QString path = QString::fromStdString(root.file(systemPath));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(content.data()), qint64(content.size()));
    }

    // cloud_barcode: 0xAA, the text length (u16 big-endian), the text.
    void writeBarcode(const std::string &text) const { writeFile("/data/configs/cloud_barcode", barcodeImage(text)); }

    // cloud_setinfo as the control protocol stores it: 0xAA, the payload
    // length + 2 (u16 little-endian), the payload (byte 21 of the file is
    // payload byte 18).
    void writeSetinfo(const Bytes &payload) const
    {
        const size_t n = payload.size() + 2;
        Bytes b{0xAA, uint8_t(n), uint8_t(n >> 8)};
        b.insert(b.end(), payload.begin(), payload.end());
        writeFile("/data/configs/cloud_setinfo", b);
    }

    // A set-up payload carrying a server endpoint (byte 21 of the file = 1).
    static Bytes setinfoWithServer(std::vector<uint8_t> address, uint16_t port, uint8_t flag = 1)
    {
        Bytes payload(40, 0x11);
        payload[18] = flag;
        for (int i = 0; i < 4; ++i)
            payload[19 + i] = address[size_t(i)];
        payload[23] = uint8_t(port);
        payload[24] = uint8_t(port >> 8);
        return payload;
    }

    static Bytes propertyRange(size_t from, size_t to)
    {
        const auto p = g_4G_property.snapshot();
        return Bytes(p.begin() + long(from), p.begin() + long(to));
    }
    static uint16_t propertyPort()
    {
        const auto p = g_4G_property.snapshot();
        return uint16_t(p[126] | p[127] << 8);
    }

    // A module report in the 4G mirror: present, version, ICCID, IMSI, IMEI,
    // signal, online flag.
    static void report4G(const Bytes &version, const std::string &iccid, const std::string &imsi,
                         const std::string &imei, uint8_t signal, uint8_t online)
    {
        Bytes ram(57, 0);
        ram[0] = 0xAA;
        std::copy(version.begin(), version.end(), ram.begin() + 1);
        std::copy(iccid.begin(), iccid.end(), ram.begin() + 5);
        std::copy(imsi.begin(), imsi.end(), ram.begin() + 25);
        std::copy(imei.begin(), imei.end(), ram.begin() + 40);
        ram[55] = signal;
        ram[56] = online;
        g_4G_RAM.write(0, ram.data(), ram.size());
    }

    // An FPGA engine object whose FPGA 0 mirror holds the version bytes
    // (registers 28..31) and state register 80.
    void makeFpga(Bytes version28to31, uint8_t state80)
    {
        fpga = std::make_unique<fpga_manage>();
        for (int i = 0; i < 4; ++i)
            fpga_manage::p_fpga_manage->bus().mirrors().setReg(0, 28 + i, version28to31[size_t(i)]);
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(0, 80, state80);
    }

    void setLedSize(uint16_t width, uint16_t height)
    {
        model->ram_para.setU16(RamPara::LED_WIDTH, width);
        model->ram_para.setU16(RamPara::LED_HEIGHT, height);
    }

    // Runs a request frame through the handler; the answer frame, or empty.
    Bytes handle(const Bytes &request)
    {
        buffer.assign(message_deal_cloud_4g::FRAME_CAPACITY, 0xEE);
        std::copy(request.begin(), request.end(), buffer.begin());
        const uint32_t n = handler.event_cloud_4g(buffer.data(), uint32_t(request.size()));
        return Bytes(buffer.begin(), buffer.begin() + n);
    }

    // The body of the answer to a request with this body (command 5), or "".
    std::string answerBody(const std::string &body)
    {
        const Bytes a = handle(cloudwire::frame(0x0005, body));
        return a.empty() ? std::string() : cloudwire::Frame{a}.body();
    }

    K48TestRoot root;
    std::unique_ptr<ZuvRamPara> model;
    std::unique_ptr<fpga_manage> fpga;
    message_deal_cloud_4g handler;
    Bytes buffer;
};
