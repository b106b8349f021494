#include "core/syncupdate.h"

#include "core/block_settings.h"
#include "core/config_engine.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/network_defaults.h"
#include "core/page_id.h"
#include "core/para_handoff.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "platform/line_log.h"

#include <QMutexLocker>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <vector>

SyncUpdate *SyncUpdate::p_syncupdate = nullptr;
Hook<void(int, int)> SyncUpdate::page_refresh{"SyncUpdate::page_refresh"};
Hook<void(int)> SyncUpdate::page_notice{"SyncUpdate::page_notice"};
Hook<bool()> SyncUpdate::take_pending_notice{"SyncUpdate::take_pending_notice"};

namespace {

enum Notice { NOTICE_DONE = 1, NOTICE_USB_IN = 3, NOTICE_USB_OUT = 4, NOTICE_READING = 5 };

// A user-mode save requested through word 868 (under para_mutex): the slot
// takes the picture part of the block; the slot index, or -1.
int takeSaveRequest(ZuvRamPara &z)
{
    int saveSlot = -1;
    const uint16_t request = z.ram_para.u16(RamPara::SAVE_REQUEST);
    if (request != 0 && request != z.ram_para_shadow.u16(RamPara::SAVE_REQUEST)) {
        if (request <= RamPara::SLOT_COUNT) {
            saveSlot = request - 1;
            USER_MODE_SLOT &slot = z.user_mode[saveSlot];
            slot.setMarker(RamPara::MARKER_BYTE);
            z.ram_para.setU16(RamPara::CURRENT_MODE, request);
            std::memcpy(slot.image(), z.ram_para.bytes + RamPara::MODE_IMAGE_START, RamPara::MODE_IMAGE_SIZE);
            if (debugOn())
                platform::LineLog::print("\n user mode save change ,%#x \n", slot.bytes[0]);
        }
        z.ram_para.setU16(RamPara::SAVE_REQUEST, 0);  // also drops a request for no such mode
    }
    return saveSlot;
}

// Slots written by the protocol (under para_mutex): stored ones are
// rewritten, empty ones deleted.
void sortChangedSlots(ZuvRamPara &z, std::vector<int> &rewrite, std::vector<int> &remove)
{
    for (int s = 0; s < RamPara::SLOT_COUNT; ++s) {
        const uint8_t m0 = z.user_mode[s].bytes[0], m1 = z.user_mode[s].bytes[1];
        if (m0 != RamPara::EMPTY_BYTE && m1 != RamPara::EMPTY_BYTE && (m0 == RamPara::MARKER_BYTE || m1 == RamPara::MARKER_BYTE)) {
            rewrite.push_back(s);
        } else if (m0 == RamPara::EMPTY_BYTE || m1 == RamPara::EMPTY_BYTE) {
            remove.push_back(s);
            z.ram_para.setU16(RamPara::SAVE_REQUEST, 0);
        }
    }
}

// What the files of the slots become, taken under para_mutex together with
// the slots' own change (the links read the slots under it): the contents of
// the saved and rewritten slots, marked stored; the removed slots, their
// caption field cleared, and whether each had a caption copy.
struct SlotFiles {
    std::vector<std::pair<int, USER_MODE_SLOT>> store;
    std::vector<std::pair<int, bool>> remove;
    bool captionOn = false;
};

SlotFiles takeSlotFiles(ZuvRamPara &z, int saveSlot, const std::vector<int> &rewrite, const std::vector<int> &remove)
{
    SlotFiles files;
    std::vector<int> stored = rewrite;
    if (saveSlot >= 0)
        stored.insert(stored.begin(), saveSlot);
    for (int s : stored) {
        z.user_mode[s].setMarker(RamPara::MARKER_BYTE);
        files.store.emplace_back(s, z.user_mode[s]);
    }
    for (int s : remove)
        files.remove.emplace_back(s, BlockSettings::clearModeSlot(z.user_mode[s]));
    files.captionOn = z.ram_para.u16(RamPara::OSD_ENABLE) == 1;
    return files;
}

} // namespace

SyncUpdate *SyncUpdate::pInstance()
{
    if (!p_syncupdate)
        p_syncupdate = new SyncUpdate();
    return p_syncupdate;
}

SyncUpdate::SyncUpdate(QObject *parent) : QObject(parent) {}

SyncUpdate::~SyncUpdate()
{
    if (p_syncupdate == this)
        p_syncupdate = nullptr;
}

void SyncUpdate::para_sync(int code)
{
    refreshPage(code);
    schedulePersist(code == PARA_SYNC_USER_MODES,
                    code == PARA_SYNC_CHANGED || code == PARA_SYNC_USER_MODES || code == PARA_SYNC_NET_DEFAULTS);
    const int page = g_page_focus;
    if (page == PageId::CustomMode || page == PageId::OutputSet || page == PageId::ImageLayout ||
        page == PageId::AdvancedOption)
        page_notice(NOTICE_DONE);
    if (code == PARA_SYNC_NET_DEFAULTS)
        restoreNetworkDefaults();
}

void SyncUpdate::refreshPage(int code)
{
    const int page = g_page_focus;
    if (!PageId::known(page)) {
        if (ZuvRamPara::p_zuvrampara_config)
            ZuvRamPara::p_zuvrampara_config->ZuvLanguageChanged();
        return;
    }
    page_refresh(page, code);
    if (page == PageId::MainWindow && take_pending_notice())
        page_notice(NOTICE_DONE);
    if (page == PageId::LinkOption || page == PageId::SmartMapping) {
        if (code == PARA_SYNC_USB_IN) {
            if (debugOn())
                platform::LineLog::print("\n yes ,got the usb in");
            page_notice(NOTICE_USB_IN);
        } else if (code == PARA_SYNC_USB_OUT) {
            if (debugOn())
                platform::LineLog::print("\n yes ,got the usb out");
            page_notice(NOTICE_USB_OUT);
        } else if (code == PARA_SYNC_USB_READY) {
            page_notice(NOTICE_READING);
        } else if (page == PageId::LinkOption && code != PARA_SYNC_USB_UPGRADE) {
            page_notice(NOTICE_DONE);
        }
    }
}

void SyncUpdate::schedulePersist(bool slotsChanged, bool advanceShadow)
{
    const bool withSlots = slotsChanged || _pendingSlots;
    const bool withShadow = advanceShadow || _pendingShadow;
    if (persist(withSlots, withShadow)) {
        _pendingPersist = false;
        _pendingSlots = false;
        _pendingShadow = false;
        return;
    }
    _pendingPersist = true;
    _pendingSlots = withSlots;
    _pendingShadow = withShadow;
    if (!_retryScheduled) {
        _retryScheduled = true;
        QTimer::singleShot(kRetryMs, this, &SyncUpdate::retryPersist);
    }
}

void SyncUpdate::retryPersist()
{
    _retryScheduled = false;
    if (_pendingPersist)
        schedulePersist(false, false);
}

bool SyncUpdate::persist(bool slotsChanged, bool advanceShadow)
{
    ZuvRamPara *z = ZuvRamPara::p_zuvrampara_config;
    if (!z)
        return true;
    int saveSlot = -1;
    std::vector<int> rewrite, remove;
    SlotFiles files;
    bool changed = false;
    std::vector<uint8_t> persisted;
    {
        ParaHandoff hand(std::try_to_lock);
        if (!hand.owns())
            return false;
        saveSlot = takeSaveRequest(*z);
        if (slotsChanged)
            sortChangedSlots(*z, rewrite, remove);
        files = takeSlotFiles(*z, saveSlot, rewrite, remove);
        // Persisted part changed: snapshot it and make the shadow equal to the block.
        changed = std::memcmp(z->ram_para.bytes + RamPara::PERSIST_START, z->ram_para_shadow.bytes + RamPara::PERSIST_START,
                              RamPara::PERSIST_SIZE) != 0;
        if (changed) {
            persisted.assign(z->ram_para.bytes + RamPara::PERSIST_START, z->ram_para.bytes + RamPara::BLOCK_SIZE);
            // The scaler finds what to apply by comparing the block with the
            // shadow. An event that is not a block change (an input coming
            // up, a card check, the USB stick) may come between a host's
            // write and its apply, and a change may still wait for the
            // scaler: then the shadow stays, or the apply finds nothing.
            // The event after the apply brings the shadow up.
            if (advanceShadow && ParaHandoff::changed().load() == 0)
                z->ram_para_shadow = z->ram_para;
        }
    }

    // Files, outside para_mutex.
    for (const auto &slot : files.store)
        z->mode_file_store(slot.first, slot.second);
    if (saveSlot >= 0)
        z->copyCaption(saveSlot, files.captionOn);
    for (const auto &slot : files.remove)
        z->mode_file_remove(slot.first, slot.second);
    if (changed) {
        if (debugOn())
            platform::LineLog::print("\n ram_para diffrent !");
        QMutexLocker files(&Utils::_file_deal_mutex);
        if (!ZuvRamPara::writeParaFile(persisted.data()))
            std::fprintf(stderr, "SyncUpdate: writing %s failed\n", ZuvRamPara::kParaFile);
    }
    return true;
}

void SyncUpdate::restoreNetworkDefaults()
{
    // The addresses and, when it moved, the control port: one record in one
    // rewrite of the settings file. The port in force is the one stored
    // (applying the addresses reads it into g_port) or the one taken since.
    ConfigEngine *config = ConfigEngine::pInstance();
    const bool portMoved = config->read_config_variant(ConfigItem::TcpPort).toInt() != 5005 || g_port != 5005;
    QVector<ConfigEngine::Setting> defaults{{ConfigItem::IPAddress, NetworkDefaults::address()},
                                           {ConfigItem::GateWay, NetworkDefaults::gateway()},
                                           {ConfigItem::SubNetMask, NetworkDefaults::mask()}};
    if (portMoved)
        defaults.append({ConfigItem::TcpPort, 5005});
    config->write_config_variants(defaults);
    Utils::initIPAddress();
    if (portMoved) {
        g_port = 5005;
        g_app_reset_flag = 1;
    }
}
