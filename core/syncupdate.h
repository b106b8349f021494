#pragma once
// The refresh dispatcher: handles the numbered events of the parameter model
// and the USB watcher on the GUI thread. It refreshes the page in front,
// stores a requested user mode, rewrites or deletes user-mode files after a
// protocol change of the slots, saves the parameter file when block bytes
// 768..4095 changed and then makes the shadow equal to the block, and
// restores the network defaults on request.
#include "core/hook.h"

#include <QObject>

// Event codes carried by ZuvRamPara::sig_update_para and UsbServer::sig_usb_update.
enum PARA_SYNC_EVENT {
    PARA_SYNC_CHANGED = 1,
    PARA_SYNC_USER_MODES = 2,
    PARA_SYNC_NET_DEFAULTS = 3,
    PARA_SYNC_WIFI = 11,
    PARA_SYNC_INPUT_VIDEO = 12,
    PARA_SYNC_CARD_CHECK = 99,
    PARA_SYNC_USB_IN = 100,
    PARA_SYNC_USB_OUT = 101,
    PARA_SYNC_USB_READY = 102,
    PARA_SYNC_UPLOAD_DONE = 103,
    PARA_SYNC_USB_UPGRADE = 104,
};

class SyncUpdate : public QObject {
    Q_OBJECT
public:
    static SyncUpdate *pInstance();
    static SyncUpdate *p_syncupdate;

    explicit SyncUpdate(QObject *parent = nullptr);
    ~SyncUpdate() override;

    // Delay before the saving steps are tried again while the scaler thread
    // holds para_mutex (the GUI thread never waits for it).
    static constexpr int kRetryMs = 5;
    // True while saving steps wait for para_mutex.
    bool persistPending() const { return _pendingPersist; }

    // The pages, on the GUI thread (set by the start-up): refreshes the page
    // of id `page` (PageId, as in g_page_focus) with the event code when it
    // is open (pages that take no code ignore it); shows notice `kind`
    // (TIP::tip_create); reads and clears the main window's pending-notice
    // flag.
    static Hook<void(int page, int code)> page_refresh;
    static Hook<void(int kind)> page_notice;
    static Hook<bool()> take_pending_notice;

public slots:
    void para_sync(int code);

private slots:
    void retryPersist();

private:
    void refreshPage(int code);
    // Steps under para_mutex (user-mode save, slot changes, shadow copy)
    // and the file writes after it. False when para_mutex was busy.
    // `advanceShadow`: the event reports a block change (applied by the
    // scaler, or saved): the shadow may take the block.
    bool persist(bool slotsChanged, bool advanceShadow);
    void schedulePersist(bool slotsChanged, bool advanceShadow);
    void restoreNetworkDefaults();

    bool _pendingPersist = false;
    bool _pendingSlots = false;
    bool _pendingShadow = false;
    bool _retryScheduled = false;
};
