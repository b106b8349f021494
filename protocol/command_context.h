#pragma once
// What the command groups of one dispatcher share while a frame is handled:
// the link the frame came on (and so how long a reply may be on the wire),
// which dispatcher it is (transfers belong to the link whose start is
// current), the 4G reconfiguration the frame raised, and the helpers every
// group uses on a frame (is it addressed to the controller, the upgrade
// display). The dispatcher owns one and hands it to each of its groups.
#include <cstdint>

class CommandContext {
public:
    // `dispatcher`: the dispatcher owning the context, the identity of its
    // link towards the transfers.
    explicit CommandContext(const void *dispatcher);
    CommandContext(const CommandContext &) = delete;
    CommandContext &operator=(const CommandContext &) = delete;

    // A new frame arrived on `link`: it has raised nothing yet.
    void begin(uint32_t link);

    uint32_t link() const { return link_; }
    const void *dispatcher() const { return dispatcher_; }

    // True when the reply of answer length `n` to `frame` fits this link.
    bool reply_fits(const uint8_t *frame, uint32_t n) const;
    // The most bytes a reply may take on the wire on each link (escaped,
    // with lead-in and end byte).
    static uint32_t wire_limit(uint32_t link);

    // Frame addressed to the controller itself (destination 0xF100 or 0xF101).
    static bool to_controller(const uint8_t *frame);

    // Shows or hides the upgrade screen and keeps g_update_flag with it: the
    // display is told only when the flag changes.
    static void upgrade_display_set(bool on);

    // The raise of the 4G reconfiguration the frame handled last made (0: it
    // raised none).
    void record_reconfig_4g(uint32_t raise) { reconfig4gRaised_ = raise; }
    uint32_t reconfig_4g_raised() const { return reconfig4gRaised_; }

private:
    const void *dispatcher_;
    uint32_t link_;
    uint32_t reconfig4gRaised_ = 0;
};
