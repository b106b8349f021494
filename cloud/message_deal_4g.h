#pragma once
// The cloud settings store: loads the cloud record g_4G_property (device
// identity, CA file name and type, cloud server endpoint, and a copy of what
// the 4G module reported) from the cloud settings files.
//
// "/data/configs/cloud_barcode": 0xAA, text length n (u16 big-endian), n
// characters of "key:value" pairs (deviceid, cafilename, catype,
// serveraddress, serverport). It wins when it exists.
// "/data/configs/cloud_setinfo": 0xAA, length (u16 little-endian), payload;
// byte 21 = 1 marks the server endpoint at bytes 22..25 (address) and 26..27
// (port, little-endian). The device id then comes from the Barcode setting.
//
// Each load changes the record in one locked step: readers never see half of
// it (a server address of the new file with the port of the old).
#include "core/shared_record.h"

#include <cstdint>
#include <string>

class message_deal_4g {
public:
    using Property = SharedRecord<132>::Bytes;
    using Ram = SharedRecord<256>::Bytes;

    // Reloads g_4G_property: 0 when cloud_barcode held at least one known key
    // and no other, else 1; without cloud_barcode, the result of
    // get_4G_setinfo_property.
    static int get_4G_property();
    // The fallback: 0 when cloud_setinfo starts with 0xAA, else 1.
    static int get_4G_setinfo_property();

    // Applies one cloud_barcode pair to `p`; false for a key it does not know.
    static bool applyBarcodePair(Property &p, const std::string &key, const std::string &value);
    // Dotted decimal (up to three digits an octet; missing octets 0) to p[at..at+3].
    static void putAddress(Property &p, size_t at, const std::string &value);
    // The 4G module's version, ICCID, IMSI and IMEI, when it has reported.
    static void copyModuleState(Property &p, const Ram &ram);
};
