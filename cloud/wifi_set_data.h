#pragma once
// The items of "AT+SETDATA=2,<restart>,<ssid>,<code>,<pass phrase>,<channel>,
// <address>,<port>", checked before anything is changed: they go into the
// daemons' files and into a command line, so every one must be exactly what
// its file line or the command can hold.
//
//   restart      "1" asks for a restart, any other text does not
//   ssid         1-32 bytes of UTF-8, no control characters
//   code         one digit 0-4; 2, 3 and 4 become the file's "wpa" 1, 2 and 3,
//                0 and 1 are kept
//   pass phrase  empty (the configured pass phrase is used) or 8-63
//                printable ASCII characters
//   channel      decimal n with n + 1 a channel 1-14; the file gets n + 1
//   address      dotted IPv4 that a host may give an interface (first octet
//                not 0, 127 or 224 and above) whose host number is not 0,
//                255 or inside the DHCP pool 150-199
//   port         decimal 1-65535
#include <QString>
#include <QStringList>

class WifiSetData {
public:
    struct Values {
        bool restart = false;
        QString ssid;
        QString encryption;   // the file's "wpa" value
        QString passphrase;
        QString channel;      // the file's channel
        QString address;
        QString port;
    };

    // `items` is the whole command split at ",": item 0 the command word and
    // exactly seven items after it. False (and `out` untouched) when any item
    // is missing, extra or not valid.
    static bool parse(const QStringList &items, const QString &defaultPassphrase, Values *out);

    // The single checks, also used for values that do not come from a peer.
    static bool validSsid(const QString &ssid);
    static bool validPassphrase(const QString &passphrase);
    static bool validAddress(const QString &address);
};
