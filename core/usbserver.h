#pragma once
// USB hot-plug watcher: reads kernel uevents and reports a USB stick's
// arrival (100), removal (101) and readiness (102) through sig_usb_update.
// It works only while g_delay_usbserver is non-zero; otherwise its thread
// sleeps.
#include "core/hook.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UsbServer : public QObject {
    Q_OBJECT
public:
    // Creates the watcher on the first call and runs initialize().
    static UsbServer *pInstance();
    static UsbServer *p_UsbServer;

    explicit UsbServer(QObject *parent = nullptr);
    ~UsbServer() override;  // stops and joins the thread

    // Opens the uevent source and starts the thread: 0 running, 255 not.
    int initialize();
    // Emits sig_usb_update(code); returns 1.
    int usb_signal(int code);
    // One wait for an event (bounded): 0, or 255 when the source failed.
    int recvData();

    // Codes one event's first field ("action@devpath") gives before the
    // readiness wait: 100 for "add@", 101 for "remove@", and whether it is a
    // partition sdaN (N 0..9) of an added stick.
    struct Parsed {
        std::vector<int> codes;
        bool partitionAdded = false;
    };
    static Parsed parse(const std::string &firstField);

    // Switches the watcher on or off (sets g_delay_usbserver and wakes the thread).
    static void setEnabled(bool on);

    // Bounds of the readiness wait: for "/proc/scsi/usb-storage" to appear and
    // for the 300 ticks (ticks advance only with the GUI's 10 ms timer).
    static void setReadyWaitLimits(int storageMs, int ticksMs);

    // How long one wait for an event lasts.
    static constexpr int kPollMs = 200;

    // The settings menu's Back (Option::on_Button_back_clicked), pressed on
    // the GUI thread when a stick became ready while the menu is in front
    // (set by the start-up).
    static Hook<void()> option_back;

signals:
    void sig_usb_update(int code);

private:
    void acceptThread();
    void waitReady();
    bool sleepFor(int ms);  // false when the watcher stops

    int _fd = -1;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::condition_variable _wake;
};
