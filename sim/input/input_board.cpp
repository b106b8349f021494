/*
 * Keeps every simulated input-board model in one process-wide InputModels record. install builds
 * the EEPROMs, expander, SDI transmitter, HDMI receiver pairs, V-by-One receivers and CEC engines;
 * it then adds them to the given bus, subscribes to SoC register writes and registers a state-dump
 * section, and uninstall drops them again. apply maps a scenario's faults and input timings onto
 * the models, while the static accessors hand out shared pointers under the record's mutex. Line
 * levels are read straight from the SoC window, and onWrite logs each write to a line's pad word
 * with its time. Model methods are called only after the lock is released, through pointers copied
 * while it was held.
 */
#include "sim/input/input_board.h"

#include "platform/host/host_soc.h"
#include "platform/paths.h"
#include "sim/state_dump.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace sim {

namespace {

// Pad words of the board lines (offsets in the SoC window).
constexpr uint32_t kLineOffsets[InputBoard::LINE_COUNT] = {0x207940, 0x207944, 0x207948, 0x002848, 0x001F1C};
// State-dump key prefixes, in the same order as the Line enum and kLineOffsets.
const char *const kLineNames[InputBoard::LINE_COUNT] = {"rx_reset_0_3", "rx_reset_4_5", "edid_wp", "sdi_enable",
                                                         "sdi_rx_reset"};
// Line-event limit; the older half is dropped when it is reached.
constexpr size_t kEventCapacity = 4096;

struct InputModels {
    std::mutex mutex;
    std::shared_ptr<EdidEepromSim> eeprom[6];
    std::shared_ptr<IoExpanderSim> expander;
    std::shared_ptr<SdiTransmitterSim> transmitter;
    // Each receiver is placed at both addresses; only the one in use answers.
    std::shared_ptr<HdmiReceiverSim> hdmi[4][2];
    int receiverUsed[4] = {1, 1, 1, 1};  // 0 at 0x90, 1 at 0x94
    std::shared_ptr<VboReceiverSim> receivers[2];
    std::shared_ptr<CecEngineSim> cecs[2];
    std::vector<InputBoard::LineEvent> events;
    int writes[InputBoard::LINE_COUNT] = {};
    // Per EEPROM, the blank [0] and bad [1] knobs as last applied, so that only a change from
    // unset to set acts.
    bool contentKnob[6][2] = {};
    // Receiver knobs and CEC frames as last applied (they act on change).
    int receiverKnob[2][3] = {};
    std::vector<std::vector<uint8_t>> cecFrames[2];
    // Id of the SoC write listener; 0 means none is registered.
    int listener = 0;
};

InputModels &inputModels()
{
    // A function-local static, built on first use; its initialisation is thread-safe in C++11.
    static InputModels m;
    return m;
}

// Callers must pass a line in 0..LINE_COUNT-1, since the offset table is indexed without a check.
uint32_t lineAddress(int line) { return platform::HostSoc::kWindowBase + kLineOffsets[line]; }

// Called for every SoC register write; only writes to one of the five pad words are recorded.
void onWrite(const platform::HostSoc::Write &w)
{
    for (int l = 0; l < InputBoard::LINE_COUNT; ++l) {
        if (w.address != lineAddress(l))
            continue;
        InputModels &m = inputModels();
        std::shared_ptr<VboReceiverSim> held[2];
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            if (m.events.size() >= kEventCapacity)
                m.events.erase(m.events.begin(), m.events.begin() + kEventCapacity / 2);
            m.events.push_back({static_cast<InputBoard::Line>(l), static_cast<uint16_t>(w.value),
                                std::chrono::steady_clock::now()});
            ++m.writes[l];
            // Only a written 0 on RX_RESET_4_5 resets. The receivers are copied under the lock and
            // reset after it is released, so hardReset runs without holding m.mutex.
            if (l == InputBoard::RX_RESET_4_5 && w.value == 0)
                held[0] = m.receivers[0], held[1] = m.receivers[1];
        }
        // The V-by-One receivers' reset line low: both lose their set-up.
        for (const std::shared_ptr<VboReceiverSim> &rx : held)
            if (rx)
                rx->hardReset();
    }
}

// hdmiReceiver and receiver take m.mutex themselves. That is why they are called outside the copy
// block, since std::mutex is not recursive.
void dump(StateDump::Lines &lines)
{
    InputModels &m = inputModels();
    std::shared_ptr<IoExpanderSim> expander;
    std::shared_ptr<SdiTransmitterSim> transmitter;
    std::shared_ptr<EdidEepromSim> eeproms[6];
    int writes[InputBoard::LINE_COUNT];
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        expander = m.expander;
        transmitter = m.transmitter;
        for (int i = 0; i < 6; ++i)
            eeproms[i] = m.eeprom[i];
        for (int l = 0; l < InputBoard::LINE_COUNT; ++l)
            writes[l] = m.writes[l];
    }
    if (expander)
        lines.addHex("expander", expander->output());
    for (int i = 0; i < 4; ++i) {
        const std::shared_ptr<HdmiReceiverSim> rx = InputBoard::hdmiReceiver(i);
        if (!rx)
            continue;
        const std::string pre = "rx" + std::to_string(i) + "_";
        lines.add(pre + "present", rx->absent() ? "0" : "1");
        lines.addHex(pre + "hotplug", rx->hotPlug());
        lines.add(pre + "hotplug_drops", std::to_string(rx->hotPlugDrops()));
        lines.addHex(pre + "status", rx->reg(0, 0x0A));
        lines.addHex(pre + "3d", rx->reg(0, 0x66) & 0x10);
        lines.addHex(pre + "eq", rx->reg(0, 0x27));
        lines.addHex(pre + "csc", rx->reg(0, 0x65) & 0x33);
    }
    for (int l = 0; l < InputBoard::LINE_COUNT; ++l) {
        lines.addHex(std::string(kLineNames[l]), InputBoard::level(static_cast<InputBoard::Line>(l)), 4);
        lines.add(std::string(kLineNames[l]) + "_writes", std::to_string(writes[l]));
    }
    for (int i = 0; i < 6; ++i) {
        if (!eeproms[i])
            continue;
        const std::string pre = "edid" + std::to_string(i) + "_";
        lines.add(pre + "writes", std::to_string(eeproms[i]->writeCount()));
        lines.add(pre + "reads", std::to_string(eeproms[i]->readCount()));
        lines.addHex(pre + "byte127", eeproms[i]->byte(127));
    }
    if (transmitter) {
        lines.add("sdi_tx_writes", std::to_string(transmitter->writes().size()));
        lines.addHex("sdi_tx_bank", transmitter->reg(0, 0x0F));
    }
    for (int r = 0; r < 2; ++r) {
        const std::shared_ptr<VboReceiverSim> rx = InputBoard::receiver(r);
        if (!rx)
            continue;
        const std::string pre = "vbo" + std::to_string(r) + "_";
        // Lane count from bits 4-5 of bank 5 register 0xC0; for example, 0x20 gives field 2, so 4
        // lanes.
        lines.add(pre + "lanes", std::to_string(1 << ((rx->reg(5, 0xC0) >> 4) & 3)));
        lines.addHex(pre + "c0", rx->reg(5, 0xC0));
        lines.addHex(pre + "c9", rx->reg(5, 0xC9));
        lines.add(pre + "output", (rx->reg(5, 0xC9) & 0x01) ? "off" : "on");
        lines.addHex(pre + "hpd", rx->reg(3, 0xAB));
        lines.add(pre + "identified", std::to_string(rx->identityReads()));
        lines.add(pre + "resets", std::to_string(rx->resets()));
        if (const std::shared_ptr<CecEngineSim> cec = InputBoard::cec(r)) {
            const auto sent = cec->sent();
            lines.add(pre + "cec_sent", std::to_string(sent.size()));
            if (!sent.empty()) {
                // Prints the last sent frame as space-separated hex pairs; for example, {0x4F,
                // 0x82} becomes "4F 82".
                std::string last;
                for (uint8_t b : sent.back()) {
                    static const char hex[] = "0123456789ABCDEF";
                    last += last.empty() ? "" : " ";
                    last += hex[b >> 4];
                    last += hex[b & 15];
                }
                lines.add(pre + "cec_last", last);
            }
        }
    }
}

} // namespace

// Gives the static constexpr array storage, which is needed before C++17 because it is indexed at
// run time.
constexpr uint8_t InputBoard::kCodes[6];

void InputBoard::install(const std::shared_ptr<I2cBoardBus> &bus)
{
    // Clears any earlier install first, so a second install leaves one listener and one dump
    // section.
    uninstall();
    InputModels &m = inputModels();
    std::shared_ptr<IoExpanderSim> expander = std::make_shared<IoExpanderSim>();
    std::shared_ptr<SdiTransmitterSim> transmitter = std::make_shared<SdiTransmitterSim>();
    std::shared_ptr<EdidEepromSim> eeproms[6];
    // A weak pointer keeps the EEPROM's callback from holding the expander alive. Writes are
    // allowed only while the EDID_WP pad reads 0, the expander still exists and its output bit 0
    // is 0.
    std::weak_ptr<IoExpanderSim> weakExpander = expander;
    for (int i = 0; i < 6; ++i) {
        eeproms[i] = std::make_shared<EdidEepromSim>(platform::Paths::map("/sim/edid" + std::to_string(i) + ".bin"));
        eeproms[i]->setWritable([weakExpander] {
            std::shared_ptr<IoExpanderSim> e = weakExpander.lock();
            return level(EDID_WP) == 0 && e && (e->output() & 1) == 0;
        });
        // Each EEPROM sits at 0xA0 on its own 0xE0 channel, taken from kCodes in input order.
        bus->addDevice(I2cBoardBus::kEepromClockMux, kCodes[i], 0xA0, eeproms[i]);
    }
    // Multiplexer 0 places these on the bus itself, where they answer regardless of channel
    // selection.
    bus->addDevice(0, 0, 0x40, expander);
    bus->addDevice(0, 0, 0x98, transmitter);
    std::shared_ptr<HdmiReceiverSim> hdmi[4][2];
    // Two models per HDMI input: one at 0x90 that starts absent, and one at 0x94. apply later
    // picks which one answers.
    for (int i = 0; i < 4; ++i) {
        const std::shared_ptr<HdmiReceiverSim> rx = std::make_shared<HdmiReceiverSim>();
        const std::shared_ptr<HdmiReceiverSim> at90 = std::make_shared<HdmiReceiverSim>();
        at90->setAbsent(true);
        hdmi[i][0] = at90;
        hdmi[i][1] = rx;
        bus->addDevice(I2cBoardBus::kReceiverMux, kCodes[i], 0x90, at90);
        bus->addDevice(I2cBoardBus::kReceiverMux, kCodes[i], 0x94, rx);
    }
    std::shared_ptr<VboReceiverSim> receivers[2] = {std::make_shared<VboReceiverSim>(0x00),
                                                    std::make_shared<VboReceiverSim>(0x00)};
    bus->addDevice(I2cBoardBus::kReceiverMux, kCodes[4], 0x90, receivers[0]);
    bus->addDevice(I2cBoardBus::kReceiverMux, kCodes[5], 0x90, receivers[1]);
    std::shared_ptr<CecEngineSim> cecs[2] = {std::make_shared<CecEngineSim>(), std::make_shared<CecEngineSim>()};
    bus->addDevice(I2cBoardBus::kReceiverMux, kCodes[4], 0xC8, cecs[0]);
    bus->addDevice(I2cBoardBus::kReceiverMux, kCodes[5], 0xC8, cecs[1]);
    // Subscribed before the new models are stored. Until then, a reset write finds null receivers
    // and resets nothing.
    const int listener = platform::HostSoc::instance().addListener(onWrite);
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        for (int i = 0; i < 6; ++i)
            m.eeprom[i] = eeproms[i];
        m.expander = expander;
        m.transmitter = transmitter;
        for (int i = 0; i < 4; ++i)
            for (int a = 0; a < 2; ++a)
                m.hdmi[i][a] = hdmi[i][a], m.receiverUsed[i] = 1;
        m.receivers[0] = receivers[0];
        m.receivers[1] = receivers[1];
        m.cecs[0] = cecs[0];
        m.cecs[1] = cecs[1];
        // Forgetting the last knobs and frames makes the first apply after install act on any
        // non-zero knob and on any CEC frames.
        for (int r = 0; r < 2; ++r) {
            for (int &k : m.receiverKnob[r])
                k = 0;
            m.cecFrames[r].clear();
        }
        m.events.clear();
        for (int &w : m.writes)
            w = 0;
        for (auto &k : m.contentKnob)
            k[0] = k[1] = false;
        m.listener = listener;
    }
    StateDump::add("input", dump);
}

void InputBoard::uninstall()
{
    InputModels &m = inputModels();
    int listener = 0;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        // The id is taken and cleared under the lock, and removed after the lock is released. The
        // bus's slots still hold every device added at install; only the record's pointers are
        // dropped here.
        listener = m.listener;
        m.listener = 0;
        for (auto &e : m.eeprom)
            e.reset();
        m.expander.reset();
        m.transmitter.reset();
        for (auto &r : m.hdmi)
            r[0].reset(), r[1].reset();
        m.receivers[0].reset();
        m.receivers[1].reset();
        m.cecs[0].reset();
        m.cecs[1].reset();
    }
    if (listener)
        platform::HostSoc::instance().removeListener(listener);
    StateDump::remove("input");
}

void InputBoard::apply(const Scenario::Data &data)
{
    InputModels &m = inputModels();
    for (int i = 0; i < 6; ++i) {
        std::shared_ptr<EdidEepromSim> e = eeprom(i);
        // Before install every pointer is null, so the first missing EEPROM ends the whole apply.
        if (!e)
            return;
        const std::string pre = "eeprom" + std::to_string(i) + "_";
        e->setAbsent(data.fault(pre + "absent") != 0);
        e->setStuck(data.fault(pre + "stuck") != 0);
        const bool blank = data.fault(pre + "blank") != 0;
        const bool bad = data.fault(pre + "bad") != 0;
        bool wasBlank = false;
        bool wasBad = false;
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            wasBlank = m.contentKnob[i][0];
            wasBad = m.contentKnob[i][1];
            m.contentKnob[i][0] = blank;
            m.contentKnob[i][1] = bad;
        }
        // A content knob acts when it is set, not on every reload.
        if (blank && !wasBlank)
            e->fillBlank();
        if (bad && !wasBad)
            e->breakChecksum();
    }
    if (std::shared_ptr<IoExpanderSim> e = expander())
        e->setAbsent(data.fault("expander_absent") != 0);
    for (int i = 0; i < 4; ++i) {
        std::shared_ptr<HdmiReceiverSim> pair[2];
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            pair[0] = m.hdmi[i][0];
            pair[1] = m.hdmi[i][1];
        }
        if (!pair[0] || !pair[1])
            continue;
        const std::string pre = "rx" + std::to_string(i) + "_";
        // The at_90 fault picks the model at 0x90 (index 0), otherwise 0x94 (index 1). The other
        // model is made absent so that only one address answers, and the absent fault applies to
        // the chosen model.
        const int used = data.fault(pre + "at_90") != 0 ? 0 : 1;
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            m.receiverUsed[i] = used;
        }
        pair[1 - used]->setAbsent(true);
        pair[used]->setAbsent(data.fault(pre + "absent") != 0);
        pair[used]->setLinkErrors(data.fault(pre + "ecc_errors") != 0,
                                  uint8_t(std::min(std::max(data.fault(pre + "link_errors"), 0), 255)));
        pair[used]->setSignal(HdmiReceiverSim::signalOf(data.inputs[size_t(i)]));
    }
    if (std::shared_ptr<SdiTransmitterSim> t = transmitter())
        t->setAbsent(data.fault("sdi_tx_absent") != 0);
    for (int r = 0; r < 2; ++r) {
        std::shared_ptr<VboReceiverSim> rx = receiver(r);
        if (!rx)
            continue;
        rx->setAbsent(data.fault("vbo" + std::to_string(r) + "_absent") != 0);
        // V-by-One receiver r is fed by the scenario's input 4 + r, both its timing and its
        // receiver settings.
        const Scenario::InputTiming &t = data.inputs[size_t(4 + r)];
        const Scenario::ReceiverInput &e = data.receiverInputs[size_t(4 + r)];
        rx->setSource(t.present, t.width, t.height, t.refresh, t.interlaced, e.colour, e.hdmi20);
        applyReceiverKnobs(r, data);
    }
}

// Compares each knob with its last applied value. ecc_storm and deskew act when they are positive
// and changed, and scdt_drop acts when it is non-zero and changed. For example, deskew 3, 3, 0, 3
// over four applies calls deskewErrors twice.
void InputBoard::applyReceiverKnobs(int r, const Scenario::Data &data)
{
    InputModels &m = inputModels();
    const std::string pre = "vbo" + std::to_string(r) + "_";
    const int knobs[3] = {data.fault(pre + "ecc_storm"), data.fault(pre + "deskew"), data.fault(pre + "scdt_drop")};
    const std::vector<std::vector<uint8_t>> &frames = data.receiverInputs[size_t(4 + r)].cec;
    int was[3] = {};
    bool newFrames = false;
    std::shared_ptr<VboReceiverSim> rx;
    std::shared_ptr<CecEngineSim> engine;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        for (int k = 0; k < 3; ++k) {
            was[k] = m.receiverKnob[r][k];
            m.receiverKnob[r][k] = knobs[k];
        }
        // Element-wise comparison: any difference in the frame list re-delivers every frame in it,
        // not just the new ones.
        newFrames = frames != m.cecFrames[r];
        m.cecFrames[r] = frames;
        rx = m.receivers[r];
        engine = m.cecs[r];
    }
    if (rx && knobs[0] > 0 && knobs[0] != was[0])
        rx->eccStorm(knobs[0]);
    if (rx && knobs[1] > 0 && knobs[1] != was[1])
        rx->deskewErrors(knobs[1]);
    if (rx && knobs[2] && knobs[2] != was[2])
        rx->dropScdt();
    if (engine && newFrames)
        for (const std::vector<uint8_t> &f : frames)
            engine->receive(f);
}

std::shared_ptr<VboReceiverSim> InputBoard::receiver(int r)
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return r >= 0 && r < 2 ? m.receivers[r] : nullptr;
}

std::shared_ptr<CecEngineSim> InputBoard::cec(int r)
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return r >= 0 && r < 2 ? m.cecs[r] : nullptr;
}

std::shared_ptr<EdidEepromSim> InputBoard::eeprom(int input)
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return input >= 0 && input < 6 ? m.eeprom[input] : nullptr;
}

std::shared_ptr<HdmiReceiverSim> InputBoard::hdmiReceiver(int input)
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    // A null first model means install has not run or uninstall has cleared the record.
    if (input < 0 || input >= 4 || !m.hdmi[input][0])
        return nullptr;
    return m.hdmi[input][m.receiverUsed[input]];
}

std::shared_ptr<IoExpanderSim> InputBoard::expander()
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.expander;
}

std::shared_ptr<SdiTransmitterSim> InputBoard::transmitter()
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.transmitter;
}

uint16_t InputBoard::level(Line line)
{
    // An out-of-range line reads as 0 without touching the SoC window.
    if (line < 0 || line >= LINE_COUNT)
        return 0;
    // Read from the SoC window, so it reflects the register's current value rather than the last
    // event logged.
    return platform::HostSoc::instance().read16(lineAddress(line));
}

std::vector<InputBoard::LineEvent> InputBoard::lineEvents(Line line)
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Events come out in write order; older ones may have been dropped by trimming.
    std::vector<LineEvent> out;
    for (const LineEvent &e : m.events)
        if (e.line == line)
            out.push_back(e);
    return out;
}

void InputBoard::clearLineEvents()
{
    InputModels &m = inputModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.events.clear();
}

} // namespace sim
