#pragma once
// The receiving cards as the control links reach them: where a link port's
// frames for the cards go, and where the cards' answers to them come from.
// In the program it is the FPGA engine (FpgaCardForwarder); tests put a
// stand-in in its place. The link set-up hands it to the ports that serve
// pass-through (LinkOptions::cards); such a port attaches itself for its link
// while it exists.
#include <cstdint>

class LinkPortThread;

class CardForwarder {
public:
    // From now on the cards' answers to link `link` go to `port` (its
    // passby_answer), until the port detaches.
    virtual void attach(uint32_t link, LinkPortThread &port) = 0;
    // No answer reaches `port` any more once this returns (nothing when
    // another port is attached for the link by now).
    virtual void detach(uint32_t link, LinkPortThread &port) = 0;
    // Hands a pass-through frame (check byte included) of link `link` to the
    // cards: true when it went out or waits its turn (the answer, or the news
    // that none came, then reaches the attached port), false when nothing
    // was sent.
    virtual bool forward(uint32_t link, const uint8_t *frame, uint32_t length) = 0;
    // The link has stopped waiting for the answer to its last frame for the
    // cards (the host sent something new): that answer is dropped should it
    // still come. Once the call returns, no answer to that frame reaches the
    // attached port any more.
    virtual void withdraw(uint32_t link) = 0;

protected:
    ~CardForwarder() = default;
};
