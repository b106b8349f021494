#pragma once
// The 4G text commands (command 0xC4 of the control protocol) and the cloud
// settings store they work on.
//
// Text commands: sub-command in byte 10, the request text from byte 11 to the
// end of the frame. The answer is status 0 and the sub-command in bytes
// 10-11, the reply text from byte 12 and one byte 0 after it (length: text +
// 3); a sub-command of 14 or more answers status 5 alone. A handler finds its
// keyword anywhere in the text (ignoring case), skips the character after it
// and scans at most 2048 characters up to a line feed, never past the frame.
// Replies are at most 512 characters. Sub-commands: 0 checkLink, 1
// setProperty, 2 getProperty, 3-6 the CA file upload (sendFile,
// sendFileData, sendFileEnd, sendFileCancel), 7-10 the fixed answers of the
// certificate download (recvFile, recvFileData, recvFileEnd,
// recvFileCancel), 11 checkOnline, 12 no text, 13 verifyCA.
//
// The settings store loads the cloud record g_4G_property (device
// identity, CA file name and type, cloud server endpoint, and a copy of what
// the 4G module reported) from the cloud settings files.
//
// "/data/configs/cloud_barcode": 0xAA, text length n (u16 big-endian), n
// characters of "key:value" pairs (deviceid, cafilename, catype,
// serveraddress, serverport). It wins when it exists.
// "/data/configs/cloud_setinfo": 0xAA, the payload length + 2 (u16
// little-endian), payload (at most CloudHooks::kSetinfoLengthLimit bytes);
// byte 21 = 1 marks the server endpoint at bytes 22..25 (address) and 26..27
// (port, little-endian). The device id then comes from the Barcode setting.
//
// Each load changes the record in one locked step: readers never see half of
// it (a server address of the new file with the port of the old).
#include "core/shared_record.h"
#include "protocol/cloud_hooks.h"
#include "protocol/text_command_set.h"

#include <cstdint>
#include <string>

class message_deal_4g : public TextCommandSet {
public:
    // The longest reply text.
    static constexpr size_t REPLY_LIMIT = 512;
    // The longest text setProperty stores (the loader ignores longer ones).
    static constexpr size_t PROPERTY_TEXT_LIMIT = 256;

    // A new set for a dispatcher (what message_deal::text_command_set makes).
    static TextCommandSet *create();

    // The text command of a 0xC4 frame: its answer from byte 10 and the
    // answer length.
    uint32_t message_deal_4G(uint8_t *frame, uint32_t length) override;

    // The handlers: `request` is the request text, `reply` gets the reply
    // text; each returns 0.
    int cloudChecklink(const std::string &request, std::string &reply);
    int cloudSetProperty(const std::string &request, std::string &reply);
    int cloudGetProperty(const std::string &request, std::string &reply);
    int cloudCheckOnline(const std::string &request, std::string &reply);
    int cloudVerifyCA(const std::string &request, std::string &reply);
    int cloudSendFile(const std::string &request, std::string &reply);
    int cloudSendFileData(const std::string &request, std::string &reply);
    int cloudSendFileEnd(const std::string &request, std::string &reply);
    int cloudSendFileCancel(const std::string &request, std::string &reply);
    int cloudRecvFile(const std::string &request, std::string &reply);
    int cloudRecvFileData(const std::string &request, std::string &reply);
    int cloudRecvFileEnd(const std::string &request, std::string &reply);
    int cloudRecvFileCancel(const std::string &request, std::string &reply);

    // An error reply: the reply text so far, the code, "extLength:" with the
    // message's length, a line end, then the message without one.
    static std::string errorReply(const std::string &sofar, int code, const std::string &message);

    using Property = SharedRecord<132>::Bytes;
    using Ram = SharedRecord<256>::Bytes;
    // Fields of the cloud record: device id as text (24 characters, then 0)
    // and as 12 bytes, CA file name (28 characters, then 0), CA type, server
    // address (4 bytes) and port (u16 little-endian), the module's ICCID,
    // IMSI and IMEI (texts ended by 0) and version (u32 little-endian).
    static constexpr size_t ID_TEXT = CloudHooks::ID_TEXT, ID_BYTES = CloudHooks::ID_BYTES, CA_NAME = 37,
                            CA_TYPE = 67, SERVER = CloudHooks::SERVER, ICCID = 72, IMSI = 93, IMEI = 109,
                            PORT = CloudHooks::PORT, VERSION = 128;
    // The cloud settings files.
    static constexpr const char *BARCODE_FILE = "/data/configs/cloud_barcode";
    static constexpr const char *SETINFO_FILE = "/data/configs/cloud_setinfo";

    // Reloads g_4G_property: 0 when cloud_barcode held at least one known key
    // and no other, else 1; without cloud_barcode, the result of
    // get_4G_setinfo_property.
    static int get_4G_property();
    // The fallback: 0 when cloud_setinfo starts with 0xAA, else 1.
    static int get_4G_setinfo_property();
    // New cloud settings files: reloads g_4G_property (also before the cloud
    // client exists) and wakes the cloud client (CloudHooks::wake); true when
    // they loaded. What the start-up hands to CloudHooks::reload.
    static bool reload_4G_property();

    // Applies one cloud_barcode pair to `p`; false (and `p` unchanged) for a
    // key it does not know or a value its field cannot hold: a device id with
    // other characters than hexadecimal digits, a server address that
    // putAddress refuses, a server port that is not a decimal number 1-65535.
    static bool applyBarcodePair(Property &p, const std::string &key, const std::string &value);
    // The same for a setProperty pair: "deviceid" sets the device-id bytes
    // only (not its text) and needs 24 hexadecimal digits (more are not
    // read), "serveraddress" needs four octets, "cafilename" also ends the
    // name with a 0.
    static bool applyPropertyPair(Property &p, const std::string &key, const std::string &value);
    // Dotted decimal (one to three digits an octet, at most four octets) to
    // p[at..at+3]; false (and nothing written) for a character other than a
    // digit or a dot, an octet above 255 or of more than three digits, or a
    // fifth octet. With `whole` the value must be exactly four octets of one
    // to three digits; without, missing octets and digits count as 0.
    static bool putAddress(Property &p, size_t at, const std::string &value, bool whole);
    // The 4G module's version, ICCID, IMSI and IMEI, when it has reported.
    static void copyModuleState(Property &p, const Ram &ram);
};
