/*
 * Holds one process-wide ScalerChip in g_chip, guarded by g_scalerBoardMutex. install() creates
 * the chip on first use, gives it a file-backed flash, attaches it to the SPI node and registers a
 * state-dump section; uninstall() undoes this. apply() pushes scenario faults and input timings
 * into the chip and feeds the same inputs to platform::InputSignals. writeOsdPicture() renders the
 * chip's OSD to a PNG only when osdVersion() differs from the version last written, which is held
 * in g_pictureVersion under g_pictureMutex.
 */
#include "sim/scaler/scaler_board.h"

#include "platform/input_signals.h"
#include "platform/paths.h"
#include "platform/spi.h"
#include "sim/state_dump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <mutex>
#include <sstream>

namespace sim {

namespace {
const char *kNode = "/dev/spidev32766.0";
const char *kFlashFile = "/sim/scaler-flash.bin";
const char *kOsdPicture = "/sim/osd.png";
std::mutex g_scalerBoardMutex;
std::shared_ptr<ScalerChip> g_chip;
std::mutex g_pictureMutex;
// ~0 stands for "nothing written yet", so the first dump always writes the picture.
uint64_t g_pictureVersion = ~0ull;
} // namespace

int ScalerBoard::chipPortOf(int input)
{
    // For example, input 0 is chip port 3 and input 4 is port 5; anything outside 0 to 5 gives -1.
    static const int map[6] = {3, 2, 1, 0, 5, 4};
    return (input >= 0 && input < 6) ? map[input] : -1;
}

ScalerInputTiming ScalerBoard::timingOf(const Scenario::InputTiming &in, int chipPort)
{
    ScalerInputTiming t;
    // Any missing or non-positive field yields the default-constructed timing.
    if (!in.present || in.width <= 0 || in.height <= 0 || in.refresh <= 0)
        return t;
    t.present = true;
    t.hactive = in.width;
    t.htotal = in.width + 280;
    // For example, 1920x1080 interlaced gives htotal 2200, vactive 540 and vtotal 1125 / 2 = 562.
    // Progressive 1080 gives vtotal 1125.
    t.vactive = in.interlaced ? in.height / 2 : in.height;
    t.vtotal = in.interlaced ? (in.height + 45) / 2 : in.height + 45;
    t.refreshHz = in.refresh;
    // Only ports 4 and 5 get several lanes: 8 above 1920 pixels wide, else 4.
    t.lanes = chipPort >= 4 ? (in.width > 1920 ? 8 : 4) : 1;
    return t;
}

void ScalerBoard::install()
{
    std::shared_ptr<ScalerChip> chip;
    {
        std::lock_guard<std::mutex> lock(g_scalerBoardMutex);
        if (!g_chip)
            g_chip = std::make_shared<ScalerChip>();
        // The pointer is copied out so the lock is released before the slower setup below. A
        // repeated install reuses the chip but gives it a new flash object.
        chip = g_chip;
    }
    const std::string file = platform::Paths::map(std::string(kFlashFile));
    // Creates the directory holding the flash file so NorFlash can create the file.
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
    chip->setFlash(std::make_shared<NorFlash>(file, ScalerFlashSim::kSize));
    {
        std::lock_guard<std::mutex> lock(g_pictureMutex);
        // Forces the next dump to write the picture afresh for this installation.
        g_pictureVersion = ~0ull;
    }
    platform::attachSpiTarget(kNode, chip);
    // The lambda holds its own shared_ptr, so the chip outlives g_chip for as long as the dump
    // entry exists. The key buffer fits "FF:7F" plus its terminator.
    StateDump::add("scaler", [chip](StateDump::Lines &out) {
        writeOsdPicture();
        for (int b = 0; b < 256; ++b)
            for (int r = 0; r < 128; ++r) {
                const uint8_t v = chip->reg(b, r);
                if (!v)
                    continue;
                char key[8];
                snprintf(key, sizeof key, "%02X:%02X", b, r);
                out.addHex(key, v, 2);
            }
    });
}

void ScalerBoard::uninstall()
{
    // The dump entry and SPI target are detached before g_chip is dropped.
    StateDump::remove("scaler");
    platform::attachSpiTarget(kNode, nullptr);
    std::lock_guard<std::mutex> lock(g_scalerBoardMutex);
    g_chip.reset();
}

void ScalerBoard::apply(const Scenario::Data &data)
{
    std::shared_ptr<ScalerChip> c = chip();
    if (!c)
        return;
    c->setBusyStuck(data.fault("scaler_osd_busy") != 0);
    c->setFlashStuck(data.fault("scaler_flash_busy") != 0);
    // setOsdColumns turns a value of 0 or less into 4.
    c->setOsdColumns(data.fault("scaler_osd_columns", 4));
    for (int i = 0; i < Scenario::kInputs; ++i) {
        const int port = chipPortOf(i);
        c->setInputTiming(port, timingOf(data.inputs[static_cast<size_t>(i)], port));
    }
    // The same sources as the input receivers see them.
    platform::InputSignal sources[platform::InputSignals::kInputs];
    for (int i = 0; i < Scenario::kInputs; ++i) {
        const Scenario::InputTiming &in = data.inputs[static_cast<size_t>(i)];
        sources[i] = platform::InputSignal{in.present, in.width, in.height, in.refresh, in.interlaced};
    }
    platform::InputSignals::setAll(sources);
}

bool ScalerBoard::writeOsdPicture()
{
    std::shared_ptr<ScalerChip> c = chip();
    if (!c)
        return false;
    std::lock_guard<std::mutex> lock(g_pictureMutex);
    const QString path = QString::fromStdString(platform::Paths::map(std::string(kOsdPicture)));
    const uint64_t version = c->osdVersion();
    // The check runs under g_pictureMutex, so concurrent callers cannot both render and write.
    if (version == g_pictureVersion && QFile::exists(path))
        return true;
    const QImage img = c->renderOsd();
    if (img.isNull())
        return false;
    // QSaveFile replaces the file only on commit, so a failed save leaves the old picture.
    // g_pictureVersion is unchanged on failure, so the next call tries again.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !img.save(&out, "PNG", 80) || !out.commit())
        return false;
    g_pictureVersion = version;
    return true;
}

std::shared_ptr<ScalerChip> ScalerBoard::chip()
{
    std::lock_guard<std::mutex> lock(g_scalerBoardMutex);
    return g_chip;
}

} // namespace sim
