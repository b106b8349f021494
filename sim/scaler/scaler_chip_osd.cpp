// The simulated scaler's picture of its caption layer.
#include "sim/scaler/scaler_chip.h"

#include <algorithm>
#include <vector>

namespace sim {

namespace {
struct Tile {
    int x, y, w, h;  // on the wall
    int hz, vz;      // zoom across and down
    uint32_t addr;   // plane address of the tile's first dot
    uint32_t pitch;  // plane line pitch
};
} // namespace

QImage ScalerChip::renderOsd() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto field = [this](int bank, int reg, int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= static_cast<uint32_t>(regs_[bank & 0xFF][(reg + i) & 0x7F]) << (8 * i);
        return v;
    };
    // The channels whose OSD window was ever programmed, and the size of one
    // channel: its output timing's active area (08:28 start and 08:2A end
    // across, 08:2C and 08:2E down; the largest among them).
    int chW = 0, chH = 0, cols = 0, rows = 0;
    bool any = false;
    for (int n = 0; n < 8; ++n) {
        if (!(field(0x09 + 0x10 * n, 0x08, 2) & 0x4000))
            continue;
        any = true;
        const int b8 = 0x08 + 0x10 * n;
        chW = std::max(chW, static_cast<int>(field(b8, 0x2A, 2)) - static_cast<int>(field(b8, 0x28, 2)));
        chH = std::max(chH, static_cast<int>(field(b8, 0x2E, 2)) - static_cast<int>(field(b8, 0x2C, 2)));
        cols = std::max(cols, n % osdColumns_ + 1);
        rows = std::max(rows, n / osdColumns_ + 1);
    }
    if (!any || chW <= 0 || chH <= 0)
        return QImage();
    QImage img(cols * chW, rows * chH, QImage::Format_Indexed8);
    QVector<QRgb> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | engine_.paletteColour(i);
    colours[255] = 0xFF000000u;
    img.setColorTable(colours);
    img.fill(255);
    std::vector<uint8_t> line;
    for (int n = 0; n < 8; ++n) {
        const int b9 = 0x09 + 0x10 * n, b8 = 0x08 + 0x10 * n;
        const uint32_t ctrl = field(b9, 0x08, 2);
        if (!(ctrl & 0x4000) || !(ctrl & 3))
            continue;
        Tile t;
        t.x = (n % osdColumns_) * chW + static_cast<int>(field(b9, 0x12, 2)) - static_cast<int>(field(b8, 0x28, 2)) + 4;
        t.y = (n / osdColumns_) * chH + static_cast<int>(field(b9, 0x16, 2)) - static_cast<int>(field(b8, 0x2C, 2)) - 1;
        t.w = static_cast<int>(field(b9, 0x14, 2));
        t.h = static_cast<int>(field(b9, 0x18, 2));
        t.hz = (ctrl & 0x1000) ? 2 : 1;
        t.vz = (ctrl & 0x0800) ? 2 : 1;
        t.addr = field(b9, 0x1A, 4);
        t.pitch = field(b9, 0x1E, 1) * ((ctrl & 0x2000) ? 512u : 128u);
        line.resize(static_cast<size_t>(t.w / t.hz + 1));
        for (int y = 0; y < t.h; ++y) {
            const int wy = t.y + y;
            if (wy < 0 || wy >= img.height())
                continue;
            engine_.memory().read(t.addr + static_cast<uint32_t>(y / t.vz) * t.pitch, line.data(), line.size());
            uchar *row = img.scanLine(wy);
            for (int x = 0; x < t.w; ++x) {
                const int wx = t.x + x;
                if (wx >= 0 && wx < img.width())
                    row[wx] = line[static_cast<size_t>(x / t.hz)];
            }
        }
    }
    return img;
}

} // namespace sim
