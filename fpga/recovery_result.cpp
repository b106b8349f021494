/*
 * Formats card-check entries and keeps the shared recovery record under one lock. add builds the
 * text outside the lock, then updates the place and appends. clear empties the list and the mark
 * but keeps the last place fields.
 */
#include "fpga/recovery_result.h"

namespace {

QString twoDigits(unsigned value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Screen 0, net 2, card 9 on a net of 12 cards gives "01/03/10/12". Values above 99 keep all their
// digits.
QString recovery_result::entry(unsigned screen, unsigned net, unsigned card, unsigned cards)
{
    return twoDigits(screen + 1) + QLatin1Char('/') + twoDigits(net + 1) + QLatin1Char('/') + twoDigits(card + 1) +
           QLatin1Char('/') + twoDigits(cards);
}

recovery_result::Copy recovery_result::copy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}

void recovery_result::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    record_.entries.clear();
    record_.mark = false;
}

void recovery_result::add(uint8_t screen, uint8_t netIndex, uint8_t port, uint8_t card, uint16_t cards)
{
    const QString text = entry(screen, netIndex, card, cards);
    std::lock_guard<std::mutex> lock(mutex_);
    record_.recovery_screen = screen;
    record_.recovery_net_index = netIndex;
    record_.recovery_net = port;
    record_.recovery_card = card;
    record_.entries.append(text);
    record_.mark = true;
}
