#pragma once
// What the card check leaves for the self-recovery and for the advanced
// page: the list of cards that need recovery (entries "SS/NN/CC/TT": screen,
// net and card counted from 1 and the net's card count, decimal with at least
// two digits), the recovery mark, and where the card sits (screen index, net
// index, the net's output port 0-23, card index). The FPGA thread writes it;
// the page copies it whole on refresh events 1 and 99. One lock guards it,
// so a copy never holds half an entry.
#include <QStringList>
#include <cstdint>
#include <mutex>

class recovery_result {
public:
    struct Copy {
        QStringList entries;
        bool mark = false;
        uint8_t recovery_screen = 0;
        uint8_t recovery_net_index = 0;
        uint8_t recovery_net = 0;
        uint8_t recovery_card = 0;
    };

    // The entry text of a card (all three indexes from 0, `cards` the net's
    // card count).
    static QString entry(unsigned screen, unsigned net, unsigned card, unsigned cards);

    Copy copy() const;
    // A check starts: the list and the mark are emptied.
    void clear();
    // A card that needs recovery: its place is kept, its entry appended and
    // the mark set.
    void add(uint8_t screen, uint8_t netIndex, uint8_t port, uint8_t card, uint16_t cards);

private:
    mutable std::mutex mutex_;
    Copy record_;
};
