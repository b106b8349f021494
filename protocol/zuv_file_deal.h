#pragma once
// The one file-transfer state of the process, shared by every link: the
// upload descriptor (type, target path, announced length, the link whose
// start is current), the upload and download digests and the open download,
// with the 5 MiB transfer buffer uploads are assembled in. Every handler that
// touches any of it holds `mutex` for its whole run, so transfers on two
// links never mix within a command; a start takes the transfer over for the
// link that sent it, and blocks and ends from any other link are refused.
//
// Lock order: ZuvFileDeal::mutex before Utils::_file_deal_mutex.
#include "core/md5.h"

#include <QFile>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class ZuvFileDeal {
public:
    static constexpr uint32_t kBufferSize = 5242880;

    ZuvFileDeal();
    ZuvFileDeal(const ZuvFileDeal &) = delete;
    ZuvFileDeal &operator=(const ZuvFileDeal &) = delete;

    std::mutex mutex;

    // --- upload (0xC0) -----------------------------------------------------
    uint8_t type = 0;      // 0 no target
    std::string path;      // target of types 7, 9, 13
    uint32_t length = 0;   // announced at the start
    const void *owner = nullptr; // the link (its dispatcher) whose start is current
    MD5 uploadDigest;

    // --- download (0xC0) ---------------------------------------------------
    std::unique_ptr<QFile> file_vardo;
    const void *downloadOwner = nullptr;
    MD5 downloadDigest;

    // Forgets everything (tests).
    void clear();
};

extern ZuvFileDeal g_zuv_file_deal_para;
// The transfer buffer (guarded by g_zuv_file_deal_para.mutex).
extern uint8_t fileBuf_vardo[ZuvFileDeal::kBufferSize];
