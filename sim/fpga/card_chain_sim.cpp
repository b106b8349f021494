/*
 * Simulates chains of cards, plus one multi-function sensor card, behind each port of the
 * simulated FPGAs. An attached FPGA model pushes each outgoing packet into receive, which counts
 * and logs it under mutex_. Unless the port is silent, answerTo then applies the packet to the
 * addressed cards and builds an answer. deliver queues that answer on the model at once or, for a
 * delayed port, through a delay thread whose list is guarded by delayMutex_. Per-port knobs shape
 * the answers, and the inspection calls and dump return copies taken under mutex_.
 */
#include "sim/fpga/card_chain_sim.h"

#include <algorithm>
#include <cstdio>
#include <pthread.h>

namespace sim {

namespace {

// Length of each port's packet log; receive drops the oldest packet beyond this.
constexpr size_t kCardLogCapacity = 64;
// Operation texts kept per card by logOperation, oldest dropped first.
constexpr size_t kOperationCapacity = 4096;
// Largest answer a RAM read (0x61) may produce, check byte included; a longer read gets status 1
// and no data.
constexpr size_t kMaxAnswer = 1024;
// Destination bit that selects the multi-function card instead of the numbered cards.
constexpr uint16_t kSensorBase = 0x4000;

// The check byte is the XOR of n bytes; a packet is valid when the XOR of all but its last byte
// equals that last byte.
uint8_t packetXor(const uint8_t *p, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i)
        x ^= p[i];
    return x;
}

// Little-endian readers, so bytes 0x34,0x12 read as 0x1234; the caller makes sure the bytes exist.
uint16_t u16(const std::vector<uint8_t> &p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }

uint32_t u32(const std::vector<uint8_t> &p, size_t at)
{
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

std::string hexBytes(const std::vector<uint8_t> &bytes)
{
    std::string out;
    // Four bytes hold " FF" and its terminator; the first byte gets no leading space, so
    // {0x01,0xAB} prints "01 AB".
    char t[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", bytes[i]);
        out += t;
    }
    return out;
}

// The answer's header: to the request's source, from `from`, bytes 4-8 of
// the request, its operation byte and status 0.
std::vector<uint8_t> header(const std::vector<uint8_t> &request, uint16_t from)
{
    std::vector<uint8_t> a(11, 0);
    a[0] = request[2];
    a[1] = request[3];
    a[2] = uint8_t(from);
    a[3] = uint8_t(from >> 8);
    for (size_t i = 4; i < 10; ++i)
        a[i] = request[i];
    return a;
}

void writeRam(CardChainSim::Card &card, const std::vector<uint8_t> &p)
{
    // u32 address at 10, u16 length at 14, two spare bytes, data from 18.
    if (p.size() < 19)
        return;
    const uint32_t address = u32(p, 10);
    // The length field is capped by the bytes present before the check byte: a 24-byte packet
    // claiming 8 bytes writes only 5.
    const size_t length = std::min<size_t>(u16(p, 14), p.size() - 19);
    for (size_t i = 0; i < length; ++i)
        card.ram[address + uint32_t(i)] = p[18 + i];
    // A write covering all four bytes at kPositionAddress also sets the position, with x from the
    // first two and y from the next two. With address kPositionAddress - 2 and length 8, x is read
    // at packet offset 20 and y at 22.
    if (address <= CardChainSim::kPositionAddress && address + length >= CardChainSim::kPositionAddress + 4u) {
        const size_t at = 18 + (CardChainSim::kPositionAddress - address);
        card.positioned = true;
        card.x = u16(p, at);
        card.y = u16(p, at + 2);
    }
}

void writeRegisters(CardChainSim::Card &card, const std::vector<uint8_t> &p)
{
    // u16 register at 10, count at 12, values from 13.
    if (p.size() < 15)
        return;
    const uint16_t reg = u16(p, 10);
    // The count is capped so values stop before the check byte; register numbers wrap at 16 bits.
    const size_t count = std::min<size_t>(p[12], p.size() - 14);
    for (size_t i = 0; i < count; ++i)
        card.registers[uint16_t(reg + i)] = p[13 + i];
    // Once the mapping register has been written, every later register write re-reads it, so
    // mappingSet never returns to false.
    auto mapping = card.registers.find(CardChainSim::kMappingRegister);
    if (mapping != card.registers.end()) {
        card.mappingSet = true;
        card.mapping = mapping->second;
    }
}

void logOperation(CardChainSim::Card &card, const std::vector<uint8_t> &p)
{
    char t[48];
    const uint8_t op = p[9];
    // RAM writes log as "60 @address +length" and register writes as "A0 @register +count";
    // anything else, or a too-short packet, logs its op byte in hex.
    if (op == 0x60 && p.size() >= 19)
        std::snprintf(t, sizeof t, "60 @%u +%u", unsigned(u32(p, 10)), unsigned(u16(p, 14)));
    else if (op == 0xA0 && p.size() >= 14)
        std::snprintf(t, sizeof t, "A0 @%u +%u", unsigned(u16(p, 10)), unsigned(p[12]));
    else
        std::snprintf(t, sizeof t, "%02X", op);
    if (card.operations.size() >= kOperationCapacity)
        card.operations.erase(card.operations.begin());
    card.operations.emplace_back(t);
}

// The identifier part of a search answer: bytes 14-17 spare, the asked
// identifier at 18-21, the card for recovery (or 255) at 22.
void identifierAnswer(std::vector<uint8_t> &a, const std::vector<uint8_t> &request, int recoverCard, size_t cards)
{
    // On entry the answer holds the 11-byte header and six count bytes (17). Padding to 18 adds
    // one more zero before the identifier, which is copied from request bytes 17-20.
    a.resize(18, 0);
    for (size_t i = 17; i < 21; ++i)
        a.push_back(request[i]);
    // A negative or out-of-range recoverCard gives 255, e.g. recoverCard 4 on a three-card port.
    a.push_back(recoverCard >= 0 && size_t(recoverCard) < cards ? uint8_t(recoverCard) : 255);
}

} // namespace

CardChainSim::CardChainSim() = default;

CardChainSim::~CardChainSim()
{
    {
        // stop_ is set under delayMutex_ so the delay loop cannot check it and then sleep past the
        // notify; the join waits for any answer it is handing over.
        std::lock_guard<std::mutex> lock(delayMutex_);
        stop_ = true;
    }
    delayCv_.notify_all();
    if (delayThread_.joinable())
        delayThread_.join();
}

CardChainSim::Port *CardChainSim::port(int fpga, int p)
{
    if (fpga < 0 || fpga >= kFpgas || p < 0 || p >= kPorts)
        return nullptr;
    return &ports_[size_t(fpga)][size_t(p)];
}

const CardChainSim::Port *CardChainSim::port(int fpga, int p) const
{
    // Same bounds check as the non-const version; nothing is changed.
    return const_cast<CardChainSim *>(this)->port(fpga, p);
}

void CardChainSim::attach(int fpga, const std::shared_ptr<FpgaSim> &model)
{
    if (fpga < 0 || fpga >= kFpgas || !model)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fpgas_[fpga] = model;
    }
    // The sink holds only a weak reference, so the model does not keep the chain alive, and
    // packets arriving after the chain is gone are dropped. If the chain is not owned by a
    // shared_ptr, the reference is empty and every packet is dropped.
    std::weak_ptr<CardChainSim> self = weak_from_this();
    model->setPortSink([self, fpga](int p, const std::vector<uint8_t> &packet) {
        if (std::shared_ptr<CardChainSim> chain = self.lock())
            chain->receive(fpga, p, packet);
    });
}

void CardChainSim::setCards(int fpga, int p, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative count gives an empty port; growing keeps the existing cards' state and adds
    // default ones.
    if (Port *pp = port(fpga, p))
        pp->cards.resize(size_t(std::max(count, 0)));
}

void CardChainSim::setKnobs(int fpga, int p, const Knobs &knobs)
{
    std::shared_ptr<FpgaSim> model;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Port *pp = port(fpga, p);
        if (!pp)
            return;
        pp->knobs = knobs;
        model = fpgas_[fpga].lock();
    }
    // The model is called after mutex_ is released, as in deliver and delayLoop, so no chain lock
    // is held across a call into a model; a negative busyMs becomes 0.
    if (model)
        model->setBusyTime(p, std::chrono::milliseconds(std::max(knobs.busyMs, 0)));
}

bool CardChainSim::linked(int fpga, int p) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port *pp = port(fpga, p);
    // A port with a sensor card counts as linked even with no numbered cards.
    return pp && (!pp->cards.empty() || pp->knobs.sensor);
}

std::vector<uint8_t> CardChainSim::answerTo(Port &p, int portIndex, const std::vector<uint8_t> &packet)
{
    const size_t n = packet.size();
    // Packets shorter than the 11-byte header, or with a wrong check byte, get no answer.
    if (n < 11 || packetXor(packet.data(), n - 1) != packet[n - 1])
        return {};
    const uint16_t destination = u16(packet, 0);
    // The low 12 bits pick the card and bits 12-13 the port place: destination 0x2005 reaches card
    // 5 only on a port whose index & 3 is 2.
    const uint16_t index = destination & 0x0FFF;
    // Every card takes 0x0FFF; other addresses carry the port's place.
    if (index != 0x0FFF && ((destination >> 12) & 3) != (portIndex & 3))
        return {};
    const uint8_t op = packet[9];
    std::vector<uint8_t> a;
    // The sensor card answers only at index 0, when the port has one that is not silent, so 0x4FFF
    // passes the place check yet gets no answer.
    if (destination & kSensorBase) {
        // The multi-function card.
        if (!p.knobs.sensor || p.knobs.sensorSilent || index != 0)
            return {};
        a = header(packet, destination);
        // Its header names the destination itself as source; a read returns 128 bytes with byte 49
        // at 255 and byte 53 the light knob.
        if (op == 0x61) {
            std::vector<uint8_t> data(128, 0);
            data[49] = 255;
            data[53] = p.knobs.light;
            a.insert(a.end(), data.begin(), data.end());
        }
    } else {
        std::vector<Card *> targets;
        // 0x0FFF and 0x0FFE both address every card, but only 0x0FFF skips the place check; an
        // index past the last card gets no answer.
        if (index == 0x0FFF || index == 0x0FFE) {
            for (Card &c : p.cards)
                targets.push_back(&c);
        } else if (index < p.cards.size()) {
            targets.push_back(&p.cards[index]);
        }
        if (targets.empty())
            return {};
        for (Card *c : targets) {
            logOperation(*c, packet);
            if (op == 0x60)
                writeRam(*c, packet);
            else if (op == 0xA0)
                writeRegisters(*c, packet);
            else if (op == 0x81)
                ++c->saved;
        }
        // A single target puts its own index in the source, e.g. place 1, card 3 gives 0x1003.
        // Several targets answer once with index 0, and a broadcast to a one-card port echoes
        // 0x0FFF.
        const uint16_t first = targets.size() == 1 ? index : 0;
        a = header(packet, uint16_t((portIndex & 3) << 12 | first));
        // The count answer is the card count as a little-endian u16, then 1 when a sensor card is
        // present, then three zero bytes. The identifier part follows only for a request of at
        // least 30 bytes with bit 0 of byte 16 set.
        if (op == 0x10) {
            const uint16_t count = uint16_t(p.cards.size());
            a.push_back(uint8_t(count));
            a.push_back(uint8_t(count >> 8));
            a.push_back(p.knobs.sensor ? 1 : 0);
            a.push_back(0);
            a.push_back(0);
            a.push_back(0);
            if (n >= 30 && (packet[16] & 1))
                identifierAnswer(a, packet, p.knobs.recoverCard, p.cards.size());
        } else if (op == 0x61 && n >= 17) {
            const uint32_t address = u32(packet, 10);
            const size_t length = u16(packet, 14);
            // The header is 11 bytes and the check byte one more, so a length above 1012 sets
            // status (the header's last byte) to 1 with no data. Reads come from the first target
            // only, and unwritten addresses read 0.
            if (a.size() + length + 1 > kMaxAnswer) {
                a.back() = 1;
            } else {
                const Card &c = *targets.front();
                for (size_t i = 0; i < length; ++i) {
                    auto it = c.ram.find(address + uint32_t(i));
                    a.push_back(it == c.ram.end() ? 0 : it->second);
                }
            }
        }
    }
    // shortAnswer cuts the answer to its header; badCheck then spoils the check byte so the
    // receiver sees a mismatch.
    if (p.knobs.shortAnswer)
        a.resize(11);
    a.push_back(packetXor(a.data(), a.size()));
    if (p.knobs.badCheck)
        a.back() ^= 0x55;
    return a;
}

void CardChainSim::receive(int fpga, int p, const std::vector<uint8_t> &packet)
{
    std::vector<uint8_t> answer;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Port *pp = port(fpga, p);
        if (!pp)
            return;
        // Every packet is counted and logged, including those to silent ports and those that get
        // no answer.
        ++pp->packets;
        pp->last = packet;
        if (pp->log.size() >= kCardLogCapacity)
            pp->log.erase(pp->log.begin());
        pp->log.push_back(packet);
        if (pp->knobs.silent)
            return;
        answer = answerTo(*pp, p, packet);
        delay = pp->knobs.delayMs;
    }
    // The answer is built under mutex_ but handed over only after mutex_ is released.
    if (!answer.empty())
        deliver(fpga, p, std::move(answer), delay);
}

void CardChainSim::deliver(int fpga, int p, std::vector<uint8_t> answer, int delayMs)
{
    // A delay of zero or less goes to the model at once; if the FPGA's model has expired, the
    // answer is lost.
    if (delayMs <= 0) {
        std::shared_ptr<FpgaSim> model;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            model = fpgas_[fpga].lock();
        }
        if (model)
            model->queueAnswer(p, answer);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(delayMutex_);
        delayed_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), fpga, p,
                            std::move(answer)});
        // The delay thread starts with the first delayed answer and runs until destruction. The
        // notify wakes it to consider the new entry, which may be due before the one it waits for.
        if (!delayThread_.joinable())
            delayThread_ = std::thread([this] { delayLoop(); });
    }
    delayCv_.notify_all();
}

// Hands delayed answers to their FPGA when they are due; waits otherwise.
void CardChainSim::delayLoop()
{
    pthread_setname_np(pthread_self(), "sim-cards");
    std::unique_lock<std::mutex> lock(delayMutex_);
    while (!stop_) {
        if (delayed_.empty()) {
            delayCv_.wait(lock);
            continue;
        }
        // The list is unordered, so each turn picks the earliest due entry; equal due times go in
        // the order they were added.
        auto next = std::min_element(delayed_.begin(), delayed_.end(),
                                     [](const Delayed &a, const Delayed &b) { return a.due < b.due; });
        if (std::chrono::steady_clock::now() < next->due) {
            // A copy: the list may grow (and move) while the lock is released.
            const auto due = next->due;
            delayCv_.wait_until(lock, due);
            continue;
        }
        Delayed d = std::move(*next);
        delayed_.erase(next);
        // delayMutex_ is released while the answer is handed over, so deliver can keep queuing,
        // and mutex_ is never taken while delayMutex_ is held.
        lock.unlock();
        std::shared_ptr<FpgaSim> model;
        {
            std::lock_guard<std::mutex> models(mutex_);
            model = fpgas_[d.fpga].lock();
        }
        if (model)
            model->queueAnswer(d.port, d.answer);
        lock.lock();
    }
}

int CardChainSim::cards(int fpga, int p) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port *pp = port(fpga, p);
    // Bad FPGA or port numbers read as 0 here, and as empty or 0 in the other inspection calls.
    return pp ? int(pp->cards.size()) : 0;
}

uint64_t CardChainSim::packets(int fpga, int p) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port *pp = port(fpga, p);
    return pp ? pp->packets : 0;
}

std::vector<uint8_t> CardChainSim::lastPacket(int fpga, int p) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port *pp = port(fpga, p);
    return pp ? pp->last : std::vector<uint8_t>();
}

std::vector<std::vector<uint8_t>> CardChainSim::packetLog(int fpga, int p) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port *pp = port(fpga, p);
    return pp ? pp->log : std::vector<std::vector<uint8_t>>();
}

CardChainSim::Card CardChainSim::card(int fpga, int p, int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port *pp = port(fpga, p);
    // Returns a copy; a bad index gives a default Card.
    if (!pp || index < 0 || size_t(index) >= pp->cards.size())
        return Card();
    return pp->cards[size_t(index)];
}

void CardChainSim::dump(StateDump::Lines &lines) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int f = 0; f < kFpgas; ++f) {
        for (int p = 0; p < kPorts; ++p) {
            const Port &pp = ports_[size_t(f)][size_t(p)];
            // Ports with no cards, no packets and no sensor card are left out.
            if (pp.cards.empty() && pp.packets == 0 && !pp.knobs.sensor)
                continue;
            // Keys look like fpga0.port2.cards. Per card, an unset position or mapping shows "-",
            // and operations are joined with ';'.
            const std::string key = "fpga" + std::to_string(f) + ".port" + std::to_string(p);
            lines.add(key + ".cards", std::to_string(pp.cards.size()));
            lines.add(key + ".packets", std::to_string(pp.packets));
            lines.add(key + ".last", hexBytes(pp.last));
            for (size_t i = 0; i < pp.cards.size(); ++i) {
                const Card &c = pp.cards[i];
                const std::string ck = key + ".card" + std::to_string(i);
                lines.add(ck + ".position", c.positioned ? std::to_string(c.x) + "," + std::to_string(c.y) : "-");
                lines.add(ck + ".mapping", c.mappingSet ? std::to_string(c.mapping) : "-");
                lines.add(ck + ".saved", std::to_string(c.saved));
                std::string ops;
                for (const std::string &o : c.operations)
                    ops += (ops.empty() ? "" : ";") + o;
                lines.add(ck + ".operations", ops.empty() ? "-" : ops);
            }
        }
    }
}

} // namespace sim
