/*
 * Lists the seventeen fields in their fixed order, the one the device information reads by
 * position.
 */
#include "cloud/wifi_record.h"

QStringList WifiRecord::fields() const
{
    return {work_mode, ap_ssid,     ap_passphrase, ap_encryption, ap_channel, ap_ip,
            ap_port,   ap_mac,      sta_ssid,      sta_psk,       sta_ip,     sta_ip2,
            sta_gateway, sta_port,  sta_netmask,   sta_mac,       baud_rate};
}
