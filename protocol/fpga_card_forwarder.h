#pragma once
// The FPGA engine as the control links' way to the receiving cards: frames
// go to the engine's pass-through, and the engine's answers
// (port_exchange::passby_answer, which the start-up binds to answer()) go
// to the port attached for the link that asked. Made by the start-up once
// the engine exists and handed to the links it builds.
#include "protocol/card_forwarder.h"

#include <cstdint>
#include <mutex>

class fpga_manage;

class FpgaCardForwarder : public CardForwarder {
public:
    explicit FpgaCardForwarder(fpga_manage &engine);
    FpgaCardForwarder(const FpgaCardForwarder &) = delete;
    FpgaCardForwarder &operator=(const FpgaCardForwarder &) = delete;

    void attach(uint32_t link, LinkPortThread &port) override;
    void detach(uint32_t link, LinkPortThread &port) override;
    bool forward(uint32_t link, const uint8_t *frame, uint32_t length) override;
    void withdraw(uint32_t link) override;

    // The cards' answer to the last pass-through frame of link `link`, as
    // they sent it (`length` 0: none came): to the port attached for that
    // link; dropped when none is (any thread).
    void answer(uint8_t link, const uint8_t *answer, uint32_t length);

private:
    static constexpr uint32_t kLinks = 5; // link ids 1..4

    fpga_manage &engine_;
    // Guards ports_; held while an answer is handed to a port, so that a
    // port that detached hears nothing more.
    std::mutex mutex_;
    LinkPortThread *ports_[kLinks] = {};
};
