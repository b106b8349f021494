#pragma once
// The Wi-Fi access point manager. It keeps the access point's settings record,
// brings wlan0, the DHCP server and hostapd up one step at a time on its own
// thread (a step every 101 ticks), stops and restarts them on request (a
// reset step every 301 ticks), keeps them down while the parameter block's
// Wi-Fi switch (byte 774) is off, and serves the "AT+" configuration commands
// that reach UDP port 13769 while the access point runs.
//
// Threads: the manager's own thread runs the steps; the UDP 13769 thread runs
// the "AT+" handler (refresh, daemon files, restart requests); the GUI thread
// runs stop_daemons() and set_wifi_reset_flag() for the Wi-Fi switch; a
// control-link thread copies the record for the device information. The
// record and the configured address live under one mutex and are copied
// under it; the step and flag bytes and the stamps are atomics.
#include "cloud/wifi_record.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class udpnetManage;

// Start-up step: 0 address wlan0 next, 1 start the DHCP server next, 2 start
// hostapd next, 3 running (it stays 3 after a switch-off).
extern std::atomic<uint8_t> wifi_ap_state;
// Restart request: 0 idle, 1 requested, 2 daemons stopped.
extern std::atomic<uint8_t> g_wifi_reset_flag;
// G_timeTicks at the last start-up step, and at the last reset step or
// restart request.
extern std::atomic<uint32_t> wifi_ap_timeticks;
extern std::atomic<uint32_t> wifi_reset_timeticks;
// Station mode's step and stamp (station mode is not run).
extern std::atomic<uint8_t> wifi_sta_state;
extern std::atomic<uint32_t> wifi_sta_timeticks;

class K48_WIFI_CONFIG {
public:
    // The program's manager: created (and initialize() run) on the first call.
    static K48_WIFI_CONFIG *pInstance();
    static std::atomic<K48_WIFI_CONFIG *> p_wifi;

    // A manager without its thread; initialize() starts it. The program uses
    // pInstance(); tests build their own and point p_wifi at it.
    K48_WIFI_CONFIG();
    ~K48_WIFI_CONFIG();
    K48_WIFI_CONFIG(const K48_WIFI_CONFIG &) = delete;
    K48_WIFI_CONFIG &operator=(const K48_WIFI_CONFIG &) = delete;

    // reset_state(), the DHCP file made to serve the configured address's
    // subnet (serve_configured_subnet), then starts the thread. 0, or 255
    // when the thread could not be started (the access point then never
    // starts).
    int initialize();
    // Step 0, no restart pending, the stamps now, the configured address (and
    // the record's) taken from g_str_wifi_ip.
    void reset_state();
    // The "AT+" service answers through these UDP links (from their port
    // 13769) and tells them when the access point starts or stops; the links
    // hand it their datagrams through their hooks, which the start-up sets to
    // at_service_ready and at_service_handle.
    void serve_at_commands(udpnetManage *udp);

    // --- what the lower layers reach (through hooks the start-up sets) -----
    // Each acts on p_wifi. A copy of the record's fields for the device
    // information (false without a manager); the access point runs (the "AT+"
    // service takes datagrams); one "AT+" datagram (wifi_AT_cmd_manage). A
    // manager that goes (tests) waits in its destructor for the calls that
    // are inside it.
    static bool record_for_device_info(QStringList &fields);
    static bool at_service_ready();
    static int at_service_handle(const uint8_t *data, int length, const sockaddr_in &peer);

    // --- steps (the manager's thread) ---------------------------------------
    static void WiFi_Start_Thread(K48_WIFI_CONFIG *self);
    void wifi_ap_start_up();
    int wifi_reset();
    // A restart: the next reset step, one full interval from now, stops the
    // daemons; the one after starts the start-up steps again.
    void set_wifi_reset_flag();
    // Stops both daemons at once (the Wi-Fi switch turned off, and a stop
    // while the access point runs).
    void stop_daemons();

    // --- "AT+" commands (the UDP 13769 thread) ------------------------------
    // One datagram from `peer`: 1 when it was a command and its reply is
    // queued; 0 when it is not a command (not "AT+", or the access point is
    // not running) and gets no reply.
    int wifi_AT_cmd_manage(const uint8_t *data, int length, const sockaddr_in &peer);
    // The reply to one command text (its effects carried out).
    QString at_reply(const QString &text);

    // --- record, probes and files (the UDP 13769 thread) --------------------
    QString get_network_info(int selector);
    int wifi_config_file_read();
    // 1 written, 0 when the file could not be written.
    int wifi_ap_config_file_create();
    // 1 written (or no DHCP file to rewrite), 0 when it could not be written.
    int wifi_ap_udhcpd_config_file_create();

    // A copy of the record, taken under its mutex.
    WifiRecord record() const;
    // The address the start-up step gives wlan0.
    QString configured_ip() const;
    // The pass phrase used where none is given (a setting).
    static QString default_passphrase();
    // Name and value pairs for diagnostics (no pass phrase).
    std::vector<std::pair<std::string, std::string>> state_lines() const;

private:
    // The Wi-Fi switch of the parameter block: 0 on, 1 off (0 without a block).
    static uint8_t wifi_switch();
    void set_ap_state(uint8_t state);
    void stop();
    void post_reply(const QByteArray &reply, const sockaddr_in &peer);
    QString set_data(const QStringList &items);
    QString restore();
    int write_hostapd(const WifiRecord &record);
    // The daemon files from their texts: 1 written, 0 not (the DHCP file also
    // 0 for an empty text).
    static int write_hostapd_text(const QByteArray &text);
    static int write_udhcpd_text(const QByteArray &text);
    static bool udhcpd_file_exists();
    // A daemon file as it stands: false when there is none (or it cannot be
    // read).
    static bool read_daemon_file(const char *systemPath, QByteArray *content);
    // Puts back what read_daemon_file() found of the access point's file
    // (removes the file when there was none).
    static void restore_hostapd_file(bool existed, const QByteArray &content);
    // Takes the network name, code, pass phrase and channel of `next` into
    // the record, and with `withAddress` its address and port too (the
    // address also becomes the configured one).
    void take_ap_settings(const WifiRecord &next, bool withAddress);
    // Before the daemons start: a DHCP file whose pool or router lies
    // outside the subnet of the configured address is written again from
    // that address; a missing file stays missing.
    void serve_configured_subnet();
    // Ticks until the next step is due (at least 1).
    static uint32_t ticks_to_next_step();
    void stop_thread();
    // Held shared by each call that reaches the manager through p_wifi, and
    // whole by the destructor while it takes the manager away from p_wifi.
    static std::shared_mutex &instance_mutex();

    mutable std::mutex record_mutex_;
    WifiRecord record_;
    QString configured_ip_;

    std::thread wifi_thread;
    std::mutex wait_mutex_;
    std::condition_variable wait_cv_;
    bool stop_ = false;
    std::atomic<udpnetManage *> udp_{nullptr};
};
