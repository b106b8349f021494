/*
 * Defines the process-wide transfer state and its buffer; clear resets every field and destroys
 * any open download file.
 */
#include "protocol/zuv_file_deal.h"

ZuvFileDeal g_zuv_file_deal_para;
uint8_t fileBuf_vardo[ZuvFileDeal::kBufferSize];

ZuvFileDeal::ZuvFileDeal() = default;

void ZuvFileDeal::clear()
{
    type = 0;
    path.clear();
    length = 0;
    owner = nullptr;
    uploadDigest.reset();
    file_vardo.reset();
    downloadOwner = nullptr;
    downloadDigest.reset();
}
