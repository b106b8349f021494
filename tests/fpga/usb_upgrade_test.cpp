// USB upgrade packages over the simulated board: which packages and children
// are taken, the bitstream in the FPGA's configuration flash, the FPGA reset,
// the executable's install and the reboot request, the scaler font through
// its flash hooks, and the upgrade's steps and screen.
#include "core/app_install.h"
#include "core/launcher_check.h"
#include "fpga_engine_fixture.h"
#include "sim/fpga/spi_nor_sim.h"
#include "sim/nor_flash.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSample = 64 * 1024;
constexpr uint8_t kOld = 0x5A;

struct ChildSpec {
    uint8_t type = 7;
    Bytes data;
    uint8_t version[6] = {};
    int64_t length = -1; // the entry's length (-1: the data's)
    int64_t offset = -1; // the entry's offset (-1: where the data went)
};

void put16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

Bytes package(uint8_t publish, uint16_t controller, const std::vector<ChildSpec> &children)
{
    Bytes b(49 + 21 * children.size(), 0);
    b[0] = 1;
    b[2] = publish;
    put16(b, 18, controller);
    put16(b, 47, uint32_t(children.size()));
    for (size_t k = 0; k < children.size(); ++k) {
        const ChildSpec &c = children[k];
        const size_t e = 49 + 21 * k;
        b[e] = c.type;
        put32(b, e + 1, uint32_t(c.length >= 0 ? c.length : int64_t(c.data.size())));
        put32(b, e + 5, uint32_t(c.offset >= 0 ? c.offset : int64_t(b.size())));
        std::copy(c.version, c.version + 6, b.begin() + long(e + 9));
        b.insert(b.end(), c.data.begin(), c.data.end());
    }
    return b;
}

Bytes pattern(size_t n, uint8_t seed)
{
    Bytes d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = uint8_t((i * 7 + seed) % 253);
    return d;
}

// A bitstream child: 64-byte sub-header (length at 31), the bitstream, and
// `extra` bytes the child carries beyond it.
Bytes bitstreamChild(const Bytes &bits, uint32_t stated, size_t extra = 0)
{
    Bytes d(64, 0);
    put32(d, 31, stated);
    d.insert(d.end(), bits.begin(), bits.end());
    d.resize(d.size() + extra, 0xEE);
    return d;
}

// A font child: 35-byte header (encoding at 5, size code at 18), the font.
Bytes fontChild(uint8_t encoding, uint8_t size, size_t bytes)
{
    Bytes d = pattern(35 + bytes, 3);
    d[5] = encoding;
    d[18] = size;
    return d;
}

// The scaler's flash as the hooks see it.
struct FakeScalerFlash {
    std::vector<std::pair<uint32_t, uint8_t>> erases; // (first unit, kind)
    std::map<uint32_t, Bytes> writes;                  // address -> piece
    int reloads = 0;
};
FakeScalerFlash &scalerFlash()
{
    static FakeScalerFlash f;
    return f;
}

std::vector<bool> &displays()
{
    static std::vector<bool> d;
    return d;
}

class UsbUpgradeTest : public FpgaEngineTest {
protected:
    void SetUp() override
    {
        FpgaEngineTest::SetUp();
        scalerFlash() = FakeScalerFlash();
        displays().clear();
        usb_upgrade::upgrade_display = [](bool on) { displays().push_back(on); };
        usb_upgrade::scaler_erase = [](uint32_t first, uint32_t count, uint8_t kind) {
            for (uint32_t i = 0; i < count; ++i)
                scalerFlash().erases.emplace_back(first + i, kind);
            return true;
        };
        usb_upgrade::scaler_write = [](uint32_t address, uint32_t length, const uint8_t *data) {
            scalerFlash().writes[address] = Bytes(data, data + length);
            return true;
        };
        usb_upgrade::scaler_font_reload = [] {
            ++scalerFlash().reloads;
            return true;
        };
    }

    void write(const std::string &systemPath, const Bytes &bytes)
    {
        const QString real = QString::fromStdString(root.file(systemPath));
        QDir().mkpath(QFileInfo(real).path());
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }

    sim::NorFlash &nor(int fpga) { return sim::FpgaBoard::flash(fpga)->flash(); }

    // The first 64 KiB of both FPGAs' flashes hold kOld.
    void fillFlashes()
    {
        const Bytes old(kSample, kOld);
        for (int f = 0; f < 2; ++f) {
            for (uint32_t at = 0; at < kSample; at += 4096) {
                ASSERT_TRUE(nor(f).eraseSector(at));
                while (nor(f).pollBusy()) {
                }
            }
            ASSERT_TRUE(nor(f).program(0, old.data(), old.size()));
            while (nor(f).pollBusy()) {
            }
        }
    }

    Bytes flashBytes(int fpga, uint32_t at, uint32_t n)
    {
        Bytes b(n);
        EXPECT_TRUE(nor(fpga).read(at, b.data(), n));
        return b;
    }

    // The running version of an FPGA as a child carries it.
    void runningVersion(int fpga, uint8_t *v)
    {
        v[0] = engine->bus().reg(uint8_t(fpga), 31);
        v[1] = engine->bus().reg(uint8_t(fpga), 30);
        v[2] = engine->bus().reg(uint8_t(fpga), 29);
        v[3] = 0x11;
        v[4] = 0x22;
        v[5] = engine->bus().reg(uint8_t(fpga), 28);
    }

    // Runs a whole upgrade: its four steps, one per thread pass.
    void upgrade()
    {
        ASSERT_TRUE(engine->start_usb_upgrade());
        for (int i = 0; i < 4; ++i) {
            ++G_timeTicks;
            engine->thread_pass();
        }
        ASSERT_FALSE(engine->upgrade()->requested());
    }

    int resets(int fpga) { return sim::FpgaBoard::fpga(fpga)->resetCount(); }

    int reboots()
    {
        int n = 0;
        for (const std::string &c : platform::CommandRunner::journal())
            n += c == "reboot";
        return n;
    }
};

TEST_F(UsbUpgradeTest, PackagesAndChildrenTakenOrPassedOver)
{
    const Bytes bits = pattern(40000, 1);
    struct Case {
        const char *what;
        const char *name;
        uint8_t publish;
        uint16_t controller;
        bool sameVersion;
        int64_t length;     // the child entry's length (-1: its data)
        uint32_t stated;    // the bitstream length in the sub-header
        size_t extra;       // child bytes beyond the bitstream
        bool link;          // the package is a symbolic link
        bool written;
    } cases[] = {
        {"draft at equal versions", "a.ZUV", 0, 0x7652, true, -1, 40000, 0, false, true},
        {"release at equal versions", "a.ZUV", 128, 0x7652, true, -1, 40000, 0, false, false},
        {"release at another version", "a.ZUVZK", 128, 0x7652, false, -1, 40000, 0, false, true},
        {"another controller", "a.ZUV", 0, 0x7653, false, -1, 40000, 0, false, false},
        {"child past the package's end", "a.ZUV", 0, 0x7652, false, 40064 + 1, 40000, 0, false, false},
        {"bitstream longer than its child", "a.ZUV", 0, 0x7652, false, -1, 40001, 0, false, false},
        {"bitstream reaching the parameter image", "a.ZUV", 0, 0x7652, false, -1, 0x6C7001, 0x6C7001 - 40000, false,
         false},
        {"symbolic link", "a.ZUV", 0, 0x7652, false, -1, 40000, 0, true, false},
        {"lower-case suffix", "a.zuv", 0, 0x7652, false, -1, 40000, 0, false, false},
        {"suffix ZUVX", "a.ZUVX", 0, 0x7652, false, -1, 40000, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();
        QDir(QString::fromStdString(root.file("/mnt/usb1"))).removeRecursively();
        lightUp();
        fillFlashes();
        ChildSpec child;
        child.type = 7;
        child.data = bitstreamChild(bits, c.stated, c.extra);
        child.length = c.length;
        if (c.sameVersion)
            runningVersion(0, child.version);
        else
            child.version[0] = uint8_t(engine->bus().reg(0, 31) + 1);
        const Bytes pkg = package(c.publish, c.controller, {child});
        if (c.link) {
            write("/data/pkg.ZUV", pkg);
            QDir().mkpath(QString::fromStdString(root.file("/mnt/usb1")));
            ASSERT_EQ(::symlink(root.file("/data/pkg.ZUV").c_str(), root.file("/mnt/usb1/a.ZUV").c_str()), 0);
        } else {
            write(std::string("/mnt/usb1/") + c.name, pkg);
        }
        const int resets0 = resets(0);
        const int resets1 = resets(1);
        upgrade();
        if (c.written) {
            EXPECT_EQ(flashBytes(0, 0, 40000), bits);
            // The erase ends at the sector boundary behind the bitstream.
            EXPECT_EQ(flashBytes(0, 40000, 40960 - 40000), Bytes(40960 - 40000, 0xFF));
            EXPECT_EQ(flashBytes(0, 40960, kSample - 40960), Bytes(kSample - 40960, kOld));
            EXPECT_EQ(resets(0), resets0 + 1);
            EXPECT_TRUE(engine->upgrade()->written().fpga[0]);
        } else {
            EXPECT_EQ(flashBytes(0, 0, kSample), Bytes(kSample, kOld));
            EXPECT_EQ(resets(0), resets0);
            EXPECT_FALSE(engine->upgrade()->written().fpga[0]);
        }
        EXPECT_EQ(flashBytes(1, 0, kSample), Bytes(kSample, kOld)) << "FPGA 1's flash is not touched";
        EXPECT_EQ(resets(1), resets1);
        EXPECT_EQ(reboots(), 0);
        EXPECT_EQ(g_app_reset_flag.load(), 0);
    }
}

TEST_F(UsbUpgradeTest, ExecutableWithBitstreamInstallsAndAsksForTheReboot)
{
    lightUp();
    fillFlashes();
    write(app_install::kInstalledPath, {'o', 'l', 'd'});
    const Bytes app = pattern(3000, 9);
    const Bytes bits = pattern(8192, 4);
    ChildSpec exe;
    exe.type = 10;
    exe.data = app;
    ChildSpec fpga1;
    fpga1.type = 8;
    fpga1.data = bitstreamChild(bits, 8192);
    fpga1.version[0] = uint8_t(engine->bus().reg(1, 31) + 1);
    write("/mnt/usb1/up.ZUV", package(128, 0x7652, {exe, fpga1}));
    const int resets1 = resets(1);
    G_timeTicks = 5000;
    upgrade();
    // The bitstream is in FPGA 1's flash, but no reset: the reboot restarts all.
    EXPECT_EQ(flashBytes(1, 0, 8192), bits);
    EXPECT_EQ(resets(1), resets1);
    const QByteArray installed = root.read(app_install::kInstalledPath);
    EXPECT_EQ(Bytes(installed.begin(), installed.end()), app);
    struct stat st;
    ASSERT_EQ(::stat(root.file(app_install::kInstalledPath).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file(app_install::kStagedPath))));
    QSettings ini(QString::fromStdString(root.file(LauncherCheck::kLauncherPath)), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("app-1/app_path")).toString(), QStringLiteral("/data/app/zuvK48N -platform linuxfb"));
    EXPECT_EQ(ini.value(QStringLiteral("app-1/app_name")).toString(), QStringLiteral("zuvK48N"));
    // The GUI's tick issues the reboot 300 ticks after this stamp.
    EXPECT_EQ(g_app_reset_flag.load(), 1);
    EXPECT_GE(G_reboot_tickTicks.load(), 5001u);
    EXPECT_LE(G_reboot_tickTicks.load(), 5004u);
    EXPECT_EQ(reboots(), 0) << "the upgrade itself does not reboot";
}

// An executable that cannot be staged, or that belongs to another controller
// type (skipped), is not installed and no reboot follows.
TEST_F(UsbUpgradeTest, ExecutableThatCannotBeStagedIsNotInstalled)
{
    const struct {
        const char *what;
        size_t bytes;
        bool blockStaging;
        uint16_t controller;
    } cases[] = {
        {"staging fails", 3000, true, 0x7652},
        {"longer than 5 MiB", 5 * 1024 * 1024 + 1, false, 0x7652},
        {"package for another controller", 3000, false, 0x7653},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();
        g_app_reset_flag = 0;
        QDir(QString::fromStdString(root.file("/mnt/usb1"))).removeRecursively();
        QDir(QString::fromStdString(root.file(app_install::kStagedPath))).removeRecursively();
        lightUp();
        write(app_install::kInstalledPath, {'o', 'l', 'd'});
        if (c.blockStaging)
            QDir().mkpath(QString::fromStdString(root.file(app_install::kStagedPath)));
        ChildSpec exe;
        exe.type = 10;
        exe.data = pattern(c.bytes, 2);
        write("/mnt/usb1/up.ZUV", package(0, c.controller, {exe}));
        upgrade();
        EXPECT_EQ(root.read(app_install::kInstalledPath), QByteArray("old"));
        if (!c.blockStaging) {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file(app_install::kStagedPath)))) << "nothing staged";
        }
        EXPECT_EQ(g_app_reset_flag.load(), 0);
        EXPECT_FALSE(engine->upgrade()->written().app);
        EXPECT_TRUE(sawSignal(104)) << "the upgrade still ends";
    }
}

TEST_F(UsbUpgradeTest, UpgradeFolderFollowsTheSettingAndStaysOnTheStick)
{
    lightUp();
    write("/mnt/usb1/top.ZUV", package(0, 0x7652, {}));
    write("/mnt/usb1/sub/in.ZUV", package(0, 0x7652, {}));
    write("/mnt/x/out.ZUV", package(0, 0x7652, {}));
    const struct {
        const char *setting;
        QStringList found;
    } cases[] = {
        {" ", {QStringLiteral("/mnt/usb1/top.ZUV")}},
        {"sub", {QStringLiteral("/mnt/usb1/sub/in.ZUV")}},
        {"../x", {}},
        {"sub/../..", {}},
        {"..", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        g_usb_grade_path = QString::fromLatin1(c.setting);
        upgrade();
        EXPECT_EQ(engine->upgrade()->packages(), c.found);
    }
}

TEST_F(UsbUpgradeTest, FontGoesToTheScalerFlashWhileAFontIsMissing)
{
    lightUp();
    const Bytes font = fontChild(0, 0x40, 40000 - 35);
    const struct {
        const char *what;
        Bytes data;
        uint8_t present;
        bool written;
    } cases[] = {
        {"a font missing", font, 0x1F, true},
        {"all six fonts there", font, 0x3F, false},
        {"unknown encoding and size", fontChild(0, 0x30, 1000), 0x00, false},
        {"encoding 2", fontChild(2, 0x40, 1000), 0x00, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scalerFlash() = FakeScalerFlash();
        model->ram_reg[43] = c.present;
        ChildSpec child;
        child.type = 13;
        child.data = c.data;
        // A font is taken whatever the controller type.
        write("/mnt/usb1/font.ZUV", package(128, 0x1111, {child}));
        upgrade();
        EXPECT_EQ(engine->upgrade()->written().font, c.written);
        if (!c.written) {
            EXPECT_TRUE(scalerFlash().erases.empty());
            EXPECT_TRUE(scalerFlash().writes.empty());
            EXPECT_EQ(scalerFlash().reloads, 0);
            continue;
        }
        // 0x450000 + 40000: one 32 KiB block, then two 4 KiB sectors.
        const std::vector<std::pair<uint32_t, uint8_t>> erases{
            {0x450000 / 4096, 1}, {(0x450000 + 32768) / 4096, 0}, {(0x450000 + 36864) / 4096, 0}};
        EXPECT_EQ(scalerFlash().erases, erases);
        // The whole child, header included, in 16 KiB pieces.
        ASSERT_EQ(scalerFlash().writes.size(), 3u);
        Bytes joined;
        uint32_t expectAt = 0x450000;
        for (const auto &w : scalerFlash().writes) {
            EXPECT_EQ(w.first, expectAt);
            expectAt += uint32_t(w.second.size());
            joined.insert(joined.end(), w.second.begin(), w.second.end());
        }
        EXPECT_EQ(joined, font);
        EXPECT_EQ(scalerFlash().writes.begin()->second.size(), 16384u);
        EXPECT_EQ(scalerFlash().reloads, 1);
    }
}

// Bytes this process has read from files so far; false when the kernel does
// not tell (no /proc/self/io).
bool bytesReadSoFar(uint64_t *read)
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            *read = value;
            return true;
        }
    }
    return false;
}

// Each font goes to its own area of the scaler's flash, which ends where the
// next area begins: the 32-dot full-width font at 0x10000 up to the 64-dot
// half-width font at 0x410000, that one up to the 64-dot full-width font at
// 0x450000, and that one up to the caption bitmap at 0xED9800. A child longer
// than its area is refused before any of it is read or anything is erased;
// so is one whose erase (whole 4 KiB sectors) would reach the bitmap's first
// sector, 0xED9000-0xED9FFF.
TEST_F(UsbUpgradeTest, FontLongerThanItsPlaceInTheScalerFlashIsRefusedUnread)
{
    const struct {
        const char *what;
        uint8_t encoding, size;
        uint32_t at, length;
        bool written;
    } cases[] = {
        {"32-dot full-width, one byte past its place", 0, 0x20, 0x10000, 0x410000 - 0x10000 + 1, false},
        {"32-dot full-width, as long as its place", 0, 0x20, 0x10000, 0x410000 - 0x10000, true},
        {"64-dot half-width, one byte past its place", 1, 0x40, 0x410000, 0x450000 - 0x410000 + 1, false},
        {"64-dot half-width, as long as its place", 1, 0x40, 0x410000, 0x450000 - 0x410000, true},
        {"64-dot full-width, one byte past its place", 0, 0x40, 0x450000, 0xED9800 - 0x450000 + 1, false},
        {"64-dot full-width, up to the bitmap's first sector", 0, 0x40, 0x450000, 0xED9000 - 0x450000, true},
        {"64-dot full-width, into the bitmap's first sector", 0, 0x40, 0x450000, 0xED9000 - 0x450000 + 1, false},
        {"64-dot full-width, as long as its place", 0, 0x40, 0x450000, 0xED9800 - 0x450000, false},
        {"64-dot full-width, up to the flash's end", 0, 0x40, 0x450000, (32u << 20) - 0x450000, false},
    };
    lightUp();
    bool toldReads = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scalerFlash() = FakeScalerFlash();
        model->ram_reg[43] = 0x1F;
        ChildSpec child;
        child.type = 13;
        child.data = fontChild(c.encoding, c.size, 0);
        child.length = c.length;
        const Bytes pkg = package(0, 0x7652, {child});
        const uint32_t offset = uint32_t(pkg.size() - child.data.size());
        // The package holds the whole child: its header, then a hole.
        write("/mnt/usb1/font.ZUV", pkg);
        ASSERT_EQ(::truncate(root.file("/mnt/usb1/font.ZUV").c_str(), off_t(offset) + c.length), 0);
        uint64_t readBefore = 0, readAfter = 0;
        const bool told = bytesReadSoFar(&readBefore);
        upgrade();
        toldReads = toldReads && told && bytesReadSoFar(&readAfter);
        EXPECT_EQ(engine->upgrade()->written().font, c.written);
        if (!c.written) {
            if (toldReads) {
                EXPECT_LT(readAfter - readBefore, 1u << 20) << "the child was read before it was checked";
            }
            EXPECT_TRUE(scalerFlash().erases.empty());
            EXPECT_TRUE(scalerFlash().writes.empty());
            EXPECT_EQ(scalerFlash().reloads, 0);
            continue;
        }
        // The erase covers the child and stays inside its place.
        ASSERT_FALSE(scalerFlash().erases.empty());
        EXPECT_EQ(scalerFlash().erases.front().first, c.at / 4096);
        const auto &last = scalerFlash().erases.back();
        EXPECT_EQ(last.first * 4096 + (last.second == 1 ? 32768u : 4096u), c.at + c.length);
        // The whole child, in 16 KiB pieces one behind the other.
        uint64_t at = c.at;
        bool intact = true;
        for (const auto &w : scalerFlash().writes) {
            EXPECT_EQ(w.first, at);
            EXPECT_LE(w.second.size(), 16384u);
            const uint64_t from = at - c.at;
            for (size_t i = 0; i < w.second.size() && intact; ++i) {
                const uint8_t want = from + i < child.data.size() ? child.data[from + i] : 0;
                intact = w.second[i] == want;
            }
            at += w.second.size();
        }
        EXPECT_TRUE(intact);
        EXPECT_EQ(at, uint64_t(c.at) + c.length);
        EXPECT_EQ(scalerFlash().reloads, 1);
        QFile::remove(QString::fromStdString(root.file("/mnt/usb1/font.ZUV")));
    }
    if (!toldReads)
        GTEST_SKIP() << "the kernel does not tell this process's reads (no /proc/self/io): "
                        "that the refused children were left unread was not checked";
}

TEST_F(UsbUpgradeTest, StepsShowTheScreenAndTheTimes)
{
    lightUp();
    now = QDateTime(QDate(2025, 1, 2), QTime(9, 5, 7));
    ASSERT_TRUE(engine->start_usb_upgrade());
    engine->thread_pass();
    EXPECT_EQ(displays(), std::vector<bool>{true});
    EXPECT_EQ(engine->upgrade()->time_text(), QStringLiteral("9:5:7"));
    EXPECT_EQ(g_update_flag.load(), 1);
    now = QDateTime(QDate(2025, 1, 2), QTime(9, 6, 0));
    for (int i = 0; i < 3; ++i)
        engine->thread_pass();
    EXPECT_EQ(displays(), (std::vector<bool>{true, false}));
    EXPECT_EQ(engine->upgrade()->time_text(), QStringLiteral("9:5:7    9:6:0"));
    EXPECT_TRUE(sawSignal(104));
    EXPECT_EQ(g_update_flag.load(), 0);
    EXPECT_FALSE(engine->upgrade()->requested());
    // An upgrade display already up is not opened again.
    g_update_flag = 1;
    displays().clear();
    ASSERT_TRUE(engine->start_usb_upgrade());
    for (int i = 0; i < 4; ++i)
        engine->thread_pass();
    EXPECT_EQ(displays(), std::vector<bool>{false});
}

} // namespace
