#pragma once
// The FPGA thread's work order for the receiving-card jobs, owned by the card
// engine: byte 0 the job (0 none, 1-6), byte 1 its step, the other fields as
// the jobs give them (card_jobs.h, card_recovery.h; u16 and u32 fields are
// little-endian). The card classes read and write it on the FPGA thread, a
// job start under the engine's start lock; everyone else reads copies.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class send_para {
public:
    static constexpr size_t kSize = 36;
    using Bytes = std::array<uint8_t, kSize>;

    send_para();
    send_para(const send_para &) = delete;
    send_para &operator=(const send_para &) = delete;

    std::atomic<uint8_t> &operator[](size_t at) { return g_send_para[at]; }
    const std::atomic<uint8_t> &operator[](size_t at) const { return g_send_para[at]; }
    uint16_t u16(size_t at) const;
    void setU16(size_t at, uint16_t value);
    uint32_t u32(size_t at) const;
    void setU32(size_t at, uint32_t value);
    // A copy of every byte.
    Bytes snapshot() const;

private:
    std::atomic<uint8_t> g_send_para[kSize];
};
