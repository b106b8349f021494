#pragma once
// Cloud-module files (0xC5-0xCC): uploads and downloads of the cloud set-up,
// the CA certificate and the barcode with the transfer codes of the cloud
// module; the module's state (0x8E) and whether the system is online (0x8F).
//
// The two transfers (one each way) exist once for the whole process and are
// the group's own: every dispatcher's group serves the same ones, one
// handler at a time.
#include <cstdint>

class CommandContext;

class CloudFileCommands {
public:
    // `context`: where a stored set-up records the 4G reconfiguration it raised.
    explicit CloudFileCommands(CommandContext &context) : context_(context) {}

    uint32_t YP_SendFile(uint8_t *frame, uint32_t length);
    uint32_t YP_SendFileData(uint8_t *frame, uint32_t length);
    uint32_t YP_SendFileEND(uint8_t *frame, uint32_t length);
    uint32_t YP_SendFileCancel(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFile(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFileData(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFileEnd(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFileCancel(uint8_t *frame, uint32_t length);
    uint32_t get_yp_module_info(uint8_t *frame, uint32_t length);
    uint32_t check_yp_module(uint8_t *frame, uint32_t length);

    // The longest files a start names without 66 (too large): the CA
    // certificate, and the barcode or set-up when the start only asks what is
    // stored. A set-up upload itself is taken only as long as the cloud
    // settings loader reads it (CloudHooks::kSetinfoLengthLimit).
    static constexpr uint32_t kCloudCaMax = 32768;
    static constexpr uint32_t kCloudSetupMax = 4096;

    // Forgets both transfers (tests).
    static void clear();

private:
    CommandContext &context_;
};
