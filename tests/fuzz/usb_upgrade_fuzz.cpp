// Fuzz target of the USB upgrade packages: the input is a package on the
// stick ("/mnt/usb1/fuzz.ZUV"), and a whole upgrade runs over the simulated
// board as the FPGA thread runs it: the four steps, the package header and
// child table, the checks of each child, the bitstream written into the
// FPGA's configuration flash, the font handed to the scaler's flash and the
// executable staged and installed. On the host the install and the reboot
// request only touch the temporary root and the command journal; the FPGA
// reset drops the simulated FPGA's registers, and both are running again
// before the next input.
//
// Rules checked besides the sanitizers: the upgrade ends in its four steps;
// the FPGAs' parameter image beyond the bitstream area is never written;
// every scaler flash erase and write lies inside the scaler's flash; a
// staged or installed executable is at most 5 MiB and a piece of the package.
#include "file_fuzz_support.h"

#include "core/app_install.h"
#include "core/launcher_check.h"
#include "fpga/usb_upgrade.h"
#include "sim/fpga/spi_nor_sim.h"
#include "sim/nor_flash.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kSector = 4096;
constexpr uint32_t kImageBytes = 4096;

struct World {
    file_fuzz::FpgaWorld fpga{{}, {}};
    // What both flashes hold at the parameter image.
    std::array<std::vector<uint8_t>, 2> image;

    World()
    {
        usb_upgrade::s_settle_waits = false;
        usb_upgrade::upgrade_display = [](bool) {};
        usb_upgrade::scaler_erase = [](uint32_t first, uint32_t count, uint8_t kind) {
            const uint64_t unit = kind == 1 ? 32 * 1024 : kSector;
            if (kind > 1 || uint64_t(first) * kSector + count * unit > usb_upgrade::kScalerFlash)
                file_fuzz::fail("scaler flash erase outside the flash");
            return true;
        };
        usb_upgrade::scaler_write = [](uint32_t address, uint32_t length, const uint8_t *data) {
            if (!data || uint64_t(address) + length > usb_upgrade::kScalerFlash)
                file_fuzz::fail("scaler flash write outside the flash");
            return true;
        };
        usb_upgrade::scaler_font_reload = [] { return true; };
        for (int f = 0; f < 2; ++f)
            image[size_t(f)] = imageOf(f);
    }

    static std::vector<uint8_t> imageOf(int f)
    {
        std::vector<uint8_t> b(kImageBytes);
        if (!sim::FpgaBoard::flash(f)->flash().read(usb_upgrade::kParameterImage, b.data(), b.size()))
            file_fuzz::fail("flash unreadable");
        return b;
    }
};

World &world() { return file_fuzz::worldOf<World>("usb_upgrade_fuzz"); }

// A staged or installed executable is at most 5 MiB and is a piece of the
// package as it stands, never bytes from elsewhere.
void checkExecutable(const char *systemPath, const uint8_t *data, size_t size)
{
    QFile f(platform::Paths::map(QString::fromLatin1(systemPath)));
    if (!f.exists())
        return;
    if (f.size() > qint64(usb_upgrade::kAppLimit))
        file_fuzz::fail("executable over 5 MiB staged");
    if (!f.open(QIODevice::ReadOnly))
        file_fuzz::fail("executable unreadable");
    const QByteArray bytes = f.readAll();
    const auto *app = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (!bytes.isEmpty() && std::search(data, data + size, app, app + bytes.size()) == data + size)
        file_fuzz::fail("executable that is no piece of the package");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    file_fuzz::removeFiles({app_install::kStagedPath, app_install::kInstalledPath, LauncherCheck::kLauncherPath,
                            file_fuzz::kCommandLog});
    g_usb_grade_path.set(QString());
    g_app_reset_flag = 0;
    g_update_status = 0;
    platform::CommandRunner::clearJournal();
    w.fpga.releaseResets();
    if (!file_fuzz::writeFile(QStringLiteral("/mnt/usb1/fuzz.ZUV"), data, size))
        file_fuzz::fail("package not written");

    if (!w.fpga.engine().start_usb_upgrade())
        file_fuzz::fail("upgrade refused");
    for (int i = 0; i < 4; ++i)
        w.fpga.tick();
    if (w.fpga.engine().upgrade()->requested())
        file_fuzz::fail("upgrade still running after its four steps");

    for (int f = 0; f < 2; ++f)
        if (World::imageOf(f) != w.image[size_t(f)])
            file_fuzz::fail("parameter image written");
    checkExecutable(app_install::kStagedPath, data, size);
    checkExecutable(app_install::kInstalledPath, data, size);
    return 0;
}
