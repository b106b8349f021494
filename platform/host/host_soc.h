#pragma once
// The SoC register space of the simulated board. Every window opened on the
// host build reads and writes this one space, addressed by physical address,
// so a pad line driven through one window is seen by every other window and
// by the chip models (they check the select lines around each SPI transfer and
// raise their interrupt lines here).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

class HostSoc {
public:
    // The window the system maps for its device identity and pad lines.
    static constexpr uint32_t kWindowBase = 0x1F000000u;
    static constexpr size_t kWindowLength = 0x2B0000u;
    // Chip-ID words at these offsets of that window.
    static constexpr uint32_t kChipIdOffsets[3] = {0x4058u, 0x405Cu, 0x4060u};
    static constexpr uint32_t kDefaultChipId[3] = {0x1A2B3C4Du, 0x00C0FFEEu, 0x5EED0161u};
    // Writes kept in the log; older ones are dropped.
    static constexpr size_t kLogCapacity = 65536;

    struct Write {
        uint32_t address;  // physical address
        int width;         // 16 or 32
        uint32_t value;
    };
    using WriteListener = std::function<void(const Write &)>;

    static HostSoc &instance();

    // Register access by physical address (little-endian; unwritten bytes read 0).
    uint32_t read32(uint32_t address) const;
    uint16_t read16(uint32_t address) const;
    // What a program writes: stored, logged and announced to the listeners.
    void write32(uint32_t address, uint32_t value);
    void write16(uint32_t address, uint16_t value);
    // What a chip model drives (an input line, a status word): stored only.
    void poke32(uint32_t address, uint32_t value);
    void poke16(uint32_t address, uint16_t value);

    // Chip-ID word 0..2 (stored in the register space at its offset).
    void setChipId(int index, uint32_t value);
    uint32_t chipId(int index) const;

    // Make SocWindow::open fail (the "/dev/mem" cannot be opened path).
    void setOpenFails(bool fails);
    bool openFails() const;
    // Make the pad-window request fail (the "/dev/msys" cannot be asked path).
    void setPadRequestFails(bool fails);
    bool padRequestFails() const;

    // The write log, oldest first, and its reset.
    std::vector<Write> writes() const;
    void clearWrites();
    // The last value and width written at each address ever written, by address.
    std::map<uint32_t, Write> writtenRegisters() const;

    // Listeners run on the writing thread after the value is stored, with no
    // lock of the space held (a model may poke a line in answer). Returns an
    // id for removeListener.
    int addListener(WriteListener listener);
    void removeListener(int id);

    // Back to power-on: empty space, default chip IDs, no failures, empty log.
    // Listeners stay.
    void reset();

private:
    HostSoc();
    void store(uint32_t address, uint32_t value, int bytes);
    uint32_t load(uint32_t address, int bytes) const;
    void record(uint32_t address, uint32_t value, int width);

    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, uint8_t> bytes_;
    std::vector<Write> log_;          // ring buffer of kLogCapacity entries
    size_t logStart_ = 0;
    std::map<uint32_t, Write> last_;
    bool openFails_ = false;
    bool padRequestFails_ = false;

    std::mutex listenerMutex_;
    std::map<int, WriteListener> listeners_;
    int nextListener_ = 1;
};

} // namespace platform
