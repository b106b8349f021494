// The files the program replaces, under kill -9. Peers keep causing writes
// through the real paths (control frames over TCP, "AT+" datagrams, touches),
// the program is killed at a random moment and started again, many times over
// one root. After every kill each file is a whole one: the old file, one a
// peer sent (byte for byte, or as the file format makes it from what was
// sent), or no file where a delete may have run. The next start removes the
// temporary files the kill left (and planted ones of the same kinds), runs,
// and serves the peers again; after the last one the user modes it loaded
// are the files'.
//
// Kinds: user-mode saves and deletes, a 0xC0 upload of the executable and its
// install, the receiving-card and scan files (uploads and the delete), the
// Wi-Fi settings (access-point and DHCP files, the settings file), the cloud
// files (set-up, CA certificate, barcode), a USB upgrade's staging of the
// executable and the network record (address, mask, gateway and control
// port in the settings file).
//
// Settings that one request stores together are checked as a record: after a
// kill the file holds the values of one request, or those it held before.
// Once the program runs again, what it serves follows the files: 0xA4 sub 3
// reports the stored network record, and the DHCP file's pool lies in the
// subnet of the stored access-point address.
//
// The normal run: WriteKillE2E, all kinds at once, 4 kills, each of them a
// kill for every kind (a start alone takes some seconds). The long run, each
// kind on its own and the network record with the Wi-Fi settings together,
// K48_KILL_ROUNDS kills (about 10 s each):
//   K48_KILL_ROUNDS=200 ctest -R WriteKillKind -j 6 --timeout 7200
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "wait_until.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace e2e;

namespace {

// A start that has to wait out a lock file a kill left beside the settings
// file (QSettings waits 30 s for one it cannot read) takes this much longer
// than the first start of the test (measured beside it, on the same machine).
constexpr std::chrono::milliseconds kLockWait{25000};

// Kills per run: K48_KILL_ROUNDS, or `fallback`.
int killRounds(int fallback)
{
    const char *v = std::getenv("K48_KILL_ROUNDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

// Bytes that differ from one write to the next: `seed` makes them unique.
Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = uint8_t(x);
    }
    for (size_t i = 0; i < 4 && i < n; ++i)
        b[i] = uint8_t(seed >> (8 * i));
    return b;
}

bool readFile(const std::string &path, Bytes &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// What each tracked file may hold after a kill. The peer adds a content
// before it sends the request that writes it; contents are kept by their
// digests (a long run sends some gigabytes).
class Allowed {
public:
    // Empty for a whole file, else what is wrong with it.
    using Whole = std::function<std::string(const Bytes &)>;

    void track(const std::string &path, bool absentOk)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        absentOk_[path] = absentOk;
    }
    void allow(const std::string &path, const Bytes &content)
    {
        const Bytes digest = md5(content);
        std::lock_guard<std::mutex> lock(mutex_);
        contents_[path].insert(digest);
    }
    // A file whose whole form is told by its format rather than by one set
    // of bytes (a settings file QSettings writes).
    void allowWhen(const std::string &path, Whole whole)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wholes_[path] = std::move(whole);
    }
    // Takes what the files hold now (after a start, whose files were
    // checked after the kill before it).
    void takeCurrent(const std::string &root)
    {
        for (const std::string &p : paths()) {
            Bytes b;
            if (readFile(root + p, b))
                allow(p, b);
        }
    }
    std::vector<std::string> paths() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto &e : absentOk_)
            out.push_back(e.first);
        return out;
    }
    // Every tracked file whole; a failure per file that is not.
    void expectWhole(const std::string &root, const std::string &when) const
    {
        for (const std::string &p : paths()) {
            Bytes b;
            std::lock_guard<std::mutex> lock(mutex_);
            if (!readFile(root + p, b)) {
                EXPECT_TRUE(absentOk_.at(p)) << p << " missing " << when;
                continue;
            }
            const auto c = contents_.find(p);
            const bool sent = c != contents_.end() && c->second.count(md5(b)) != 0;
            const auto w = wholes_.find(p);
            const std::string wrong = sent ? std::string() : w != wholes_.end() ? w->second(b) : "not a file sent";
            EXPECT_TRUE(wrong.empty()) << p << " is not a whole file " << when << " (" << b.size() << " bytes): " << wrong;
        }
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, bool> absentOk_;
    std::map<std::string, std::set<Bytes>> contents_;  // MD5 digests
    std::map<std::string, Whole> wholes_;
};

// What a peer works with during one round.
struct Peer {
    K48Process &k48;
    Allowed &allowed;
    std::atomic<bool> &stop;
    std::atomic<int> done{0};  // requests the program answered as done
    std::atomic<uint32_t> &serial;  // unique over the whole test
    std::mt19937 rng;
    // The network record may move the control port: no peer of the run
    // needs it, or an install (which a port change's reboot request stops).
    bool portMayMove = false;

    uint32_t next() { return ++serial; }
};

// One kind of write.
struct KillKind {
    const char *name;
    // Folders whose temporary files a kill may leave.
    std::vector<std::string> folders;
    // Leftovers as a kill during such a write leaves them, planted before starts.
    std::vector<std::string> planted;
    void (*prepare)(K48Process &k48, Allowed &allowed);
    bool (*ready)(K48Process &k48);
    void (*drive)(Peer &peer);
    // Further checks of the files after a kill (beyond whole contents).
    void (*expectFiles)(const std::string &root, const std::string &when);
    // After the last start: what the program loaded from the files.
    void (*expectLoaded)(K48Process &k48);
    // The kill comes this long at most after the writes began.
    int killWindowMs = 400;
    // A peer that needs the screen to itself goes first, before the others
    // start (their changes raise notices that take touches); no drive then.
    void (*lead)(Peer &peer) = nullptr;
    // After every start, once ready: what the program serves from the files.
    void (*expectStarted)(K48Process &k48, const std::string &when) = nullptr;
    // Its peers work without the TCP control port and without an install.
    bool portMayMove = false;
};

// --- peers ----------------------------------------------------------------

// A host on one control link: TCP port 5005 or UDP port 10005. (Hosts on
// one link share its file transfer; a start on another link takes it over.)
class Host {
public:
    // A TCP host learns of a kill from its connection; a UDP one from `stop`.
    Host(K48Process &k48, bool udp, const std::atomic<bool> *stop = nullptr)
        : port_(k48.port(udp ? 10005 : 5005)), stop_(stop)
    {
        if (udp)
            udp_.reset(new UdpClient);
        else
            tcp_.reset(new TcpClient(port_));
    }
    bool ok() const { return udp_ || tcp_->ok(); }
    // The answer bytes of one request; empty when none came (reported,
    // request_report.h, unless the peers were stopped).
    Bytes ask(const Bytes &plain, testtime::Limit limit = 10000)
    {
        if (tcp_)
            return answer(tcp_->transact(plain, limit));
        // A late answer to an earlier request is not this one's.
        Bytes got;
        while (udp_->receive(got, testtime::window(0))) {
        }
        udp_->sendTo(port_, wire(plain));
        const auto end = limit.deadline();
        while (std::chrono::steady_clock::now() < end && !(stop_ && *stop_)) {
            if (udp_->receive(got, testtime::window(200))) {
                const std::vector<Bytes> f = frames(got);
                return f.empty() ? Bytes{} : answer(f[0]);
            }
        }
        if (!(stop_ && *stop_))
            RequestReport::unanswered("UDP", port_, false, RequestReport::Outcome::Silent, wire(plain), limit);
        return {};
    }

private:
    int port_;
    const std::atomic<bool> *stop_;
    std::unique_ptr<TcpClient> tcp_;
    std::unique_ptr<UdpClient> udp_;
};

bool sameAnswer(Host &c, const Bytes &req, const Bytes &want, testtime::Limit limit = 10000)
{
    return c.ask(req, limit) == want;
}

// A 0xC0 upload: start, blocks of 16 KiB, end with the digest; true when stored.
bool upload(Host &c, const Bytes &start, const Bytes &data)
{
    const Bytes started = c.ask(start);
    if (started.size() < 3 || started[0] != 0 || started[2] != 0)
        return false;
    for (size_t at = 0; at < data.size(); at += 16384) {
        const Bytes part(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + 16384)));
        if (!sameAnswer(c, blockReq(uint32_t(at), part), Bytes{0, 2}))
            return false;
    }
    return sameAnswer(c, endReq(md5(data)), Bytes{0, 3, 0}, 30000);
}

// User modes: a whole slot written over 0x60 (markers 0xAA 0xAA and the
// image), or its markers 0xFF 0xFF for a delete; register 11 bit 2 then
// makes the program rewrite or delete the slot files. The files change on
// the GUI thread after the answer: a change counts once its file shows it.
constexpr int kModeSlots = 4;
std::string modePath(int slot) { return "/data/modes/custom_mode" + std::to_string(slot + 1); }

void prepareModes(K48Process &, Allowed &allowed)
{
    for (int s = 0; s < kModeSlots; ++s)
        allowed.track(modePath(s), true);
}

void driveModes(Peer &p)
{
    Host c(p.k48, false);
    for (int i = 0; !p.stop && c.ok(); ++i) {
        const int slot = int(p.rng() % kModeSlots);
        const uint32_t address = 0x1000u * uint32_t(slot + 1);
        Bytes req, slotBytes;
        if (i % 5 == 4) {
            req = ram(0x60, address, 2, {0xFF, 0xFF});
        } else {
            slotBytes = pattern(4096, p.next());
            slotBytes[0] = slotBytes[1] = 0xAA;
            slotBytes[1230] = slotBytes[1231] = 0;  // the caption switch off: no caption copy
            p.allowed.allow(modePath(slot), slotBytes);
            req = ram(0x60, address, 4096, slotBytes);
        }
        if (!sameAnswer(c, req, Bytes{0}) || !sameAnswer(c, request(0xA0, {11, 0x04, 0, 0x04}), Bytes{0}))
            return;
        const bool shown = waitUntil(
            [&] {
                Bytes file;
                return p.stop || (readFile(p.k48.file(modePath(slot)), file) ? file == slotBytes : slotBytes.empty());
            },
            10000, 2);
        if (shown && !p.stop)
            ++p.done;
    }
}

void expectModesLoaded(K48Process &k48)
{
    Host c(k48, false);
    ASSERT_TRUE(c.ok());
    for (int s = 0; s < kModeSlots; ++s) {
        Bytes file;
        const bool stored = readFile(k48.file(modePath(s)), file);
        const Bytes got = c.ask(ram(0x61, 0x1000u * uint32_t(s + 1), 4096));
        ASSERT_EQ(got.size(), 4097u) << "slot " << s;
        if (stored) {
            EXPECT_TRUE(std::equal(file.begin(), file.end(), got.begin() + 1)) << "slot " << s << " not loaded";
        } else {
            EXPECT_EQ(Bytes(got.begin() + 1, got.begin() + 3), (Bytes{0xFF, 0xFF})) << "slot " << s;
        }
    }
}

// The executable uploaded with tag "FMCU" is staged; register 14 installs it
// (once per run: the install then waits for its reboot). The name file comes
// with tag "ALIS". An upload another link took over fails; the peer goes on
// with the next one.
const char *const kStaged = "/data/app/zuvK48N2";
const char *const kInstalled = "/data/app/zuvK48N";
const char *const kLauncher = "/data/configs/led_load_config.ini";
const char *const kAlias = "/data/configs/alias.json";

// A launcher file as the install writes it: group [app-1] with the two keys.
std::string launcherWhole(const Bytes &b)
{
    const std::string s(b.begin(), b.end());
    const bool whole = s.find("[app-1]\n") != std::string::npos
                       && s.find("app_path=/data/app/zuvK48N -platform linuxfb\n") != std::string::npos
                       && s.find("app_name=zuvK48N\n") != std::string::npos;
    return whole ? std::string() : "not group [app-1] with both keys";
}

void prepareUpload(K48Process &, Allowed &allowed)
{
    for (const char *p : {kStaged, kInstalled, kLauncher, kAlias})
        allowed.track(p, true);
    allowed.allowWhen(kLauncher, launcherWhole);
}

void driveUpload(Peer &p)
{
    Host c(p.k48, false);
    bool installed = false;
    for (int i = 0; !p.stop && c.ok(); ++i) {
        if (i % 3 == 2) {
            const uint32_t n = p.next();
            Bytes names = text("{\"namelist\": {\"source\": [{\"id\": 2, \"valid\": \"on\", \"name\": \"In" +
                               std::to_string(n) + "\"}]}}");
            names.resize(names.size() + p.rng() % 20000, ' ');
            p.allowed.allow(kAlias, names);
            if (!upload(c, startReq("ALIS", uint32_t(names.size())), names))
                continue;
        } else {
            const Bytes program = pattern(20000 + p.rng() % 200000, p.next());
            p.allowed.allow(kStaged, program);
            p.allowed.allow(kInstalled, program);
            if (!upload(c, startReq("FMCU", uint32_t(program.size())), program))
                continue;
            if (!installed && i >= 1) {
                // The USB upgrade stages the same file: an install that finds
                // its staged file taken over answers failure, and the next
                // upload tries again.
                if (!sameAnswer(c, request(0xA0, {14, 0x01, 0, 0x01}), Bytes{0}))
                    continue;
                installed = true;
            }
        }
        ++p.done;
    }
}

void expectInstalledRuns(const std::string &root, const std::string &when)
{
    struct stat st;
    if (::stat((root + kInstalled).c_str(), &st) == 0) {
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "installed executable " << when;
    }
}

// Receiving-card files (type 9, "/data/rcvrecovery") and scan files (type
// 13, "/data/smartmapping"), by name or tag; now and then the delete of both
// folders. This host speaks UDP, so that its transfers and the executable's
// (TCP) take each other over rather than mix.
struct CardFile {
    const char *path;
    bool tag;          // sent with the tag (its last four characters), else by name
    uint8_t type;
};
const CardFile kCardFiles[] = {
    {"/data/rcvrecovery/a.rcv", false, 9},
    {"/data/rcvrecovery/JXFX", true, 9},
    {"/data/smartmapping/m1.scan", false, 13},
    {"/data/smartmapping/JXFR", true, 13},
};

void prepareCards(K48Process &, Allowed &allowed)
{
    for (const CardFile &f : kCardFiles)
        allowed.track(f.path, true);
}

void driveCards(Peer &p)
{
    Host c(p.k48, true, &p.stop);
    for (int i = 0; !p.stop && c.ok(); ++i) {
        if (i % 7 == 6) {
            if (!sameAnswer(c, request(0xC0, {10, 0, 0}), Bytes{0, 10}))
                return;
        } else {
            const CardFile &f = kCardFiles[p.rng() % (sizeof kCardFiles / sizeof kCardFiles[0])];
            const Bytes data = pattern(1000 + p.rng() % 60000, p.next());
            p.allowed.allow(f.path, data);
            const std::string path = f.path;
            const std::string name = path.substr(path.rfind('/') + 1);
            const Bytes start = f.tag ? startReq(name, uint32_t(data.size()), f.type)
                                      : definedStartReq(name, f.type, uint32_t(data.size()));
            if (!upload(c, start, data))
                continue;
        }
        ++p.done;
    }
}

// Wi-Fi: "AT+SETDATA=2" from a phone writes the access-point file, the DHCP
// file (which must exist) and, for a new address, the settings file.
const char *const kHostapd = "/etc/rtl_hostapd_2G.conf";
const char *const kUdhcpd = "/etc/udhcpd.conf";
const char *const kSettings = "/data/configs/tcpip.ini";

// The access-point file for these values; line 15 (the fixed UUID) is
// compared by its key only (see sameHostapd).
Bytes hostapdText(const std::string &ssid, const std::string &channel, const std::string &wpa,
                  const std::string &pass)
{
    const std::string lines[] = {
        "interface=wlan0", "ssid=" + ssid, "ctrl_interface=/var/run/hostapd", "channel=" + channel, "hw_mode=g",
        "driver=rtl871xdrv", "wpa=" + wpa, "wpa_passphrase=" + pass, "wpa_key_mgmt=WPA-PSK", "wpa_pairwise=CCMP",
        "ieee80211n=1", "ht_capab=[SHORT-GI-20][SHORT-GI-40][HT40+]", "eap_server=1", "wps_state=2", "uuid=",
        "device_name=RTL8192CU", "manufacturer=Realtek", "model_name=RTW_SOFTAP", "model_number=WLAN_CU",
        "serial_number=12345", "device_type=6-0050F204-1", "os_version=01020300",
        "config_methods=label display push_button keypad", "beacon_int=100", "wme_enabled=1", "max_num_sta=8",
        "wpa_group_rekey=86400",
    };
    std::string s;
    for (const std::string &l : lines)
        s += l + "\n";
    return text(s);
}

// The file with its UUID value left out, as hostapdText gives it.
Bytes withoutUuid(const Bytes &file)
{
    std::string s(file.begin(), file.end());
    const size_t at = s.find("\nuuid=");
    if (at == std::string::npos)
        return file;
    const size_t end = s.find('\n', at + 1);
    if (end == std::string::npos || end - at - 6 != 36)
        return file;
    s.erase(at + 6, 36);
    return text(s);
}

Bytes udhcpdText(const std::string &subnet)
{
    return text("#\nstart  " + subnet + ".150\nend  " + subnet + ".199\n#\ninterface wlan0\n#\noption dns " + subnet +
                ".1\noption router " + subnet + ".1\noption subnet 255.255.255.0\n#\noption domain local\noption lease 86400\n");
}

// The keys of group [config] with their values, as the settings file holds them.
std::map<std::string, std::string> settingsKeys(const Bytes &b)
{
    std::map<std::string, std::string> keys;
    std::string group;
    size_t at = 0;
    const std::string s(b.begin(), b.end());
    while (at < s.size()) {
        size_t end = s.find('\n', at);
        if (end == std::string::npos)
            end = s.size();
        const std::string line = s.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == '[')
            group = line;
        else if (group == "[config]" && line.find('=') != std::string::npos)
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return keys;
}

// The settings file, which QSettings rewrites: whole when it holds every key
// of group [config] the first start wrote, for each key the peers change a
// value that was there or was sent, and for each record (keys one request
// stores together) the values of one request, or those the first start found.
class SettingsSent {
public:
    using Record = std::vector<std::string>;

    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.clear();
        values_.clear();
        records_.clear();
    }
    // A key a peer changes; the file is tracked from then on.
    void watch(Allowed &allowed, const std::string &key)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            values_[key];
        }
        allowed.track(kSettings, false);
        allowed.allowWhen(kSettings, [this](const Bytes &b) { return whole(b); });
    }
    // Keys a peer changes together, by one request.
    void watchRecord(Allowed &allowed, const Record &keys)
    {
        for (const std::string &key : keys)
            watch(allowed, key);
        std::lock_guard<std::mutex> lock(mutex_);
        records_[keys];
    }
    // At each start: the first one gives the key names and the first values.
    void takeFirst(const std::string &root)
    {
        Bytes b;
        std::lock_guard<std::mutex> lock(mutex_);
        if (values_.empty() || !names_.empty() || !readFile(root + kSettings, b))
            return;
        const auto keys = settingsKeys(b);
        for (const auto &k : keys)
            names_.insert(k.first);
        for (auto &v : values_)
            if (keys.count(v.first))
                v.second.insert(keys.at(v.first));
        for (auto &r : records_)
            r.second.insert(valuesOf(keys, r.first));
    }
    void sent(const std::string &key, const std::string &value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[key].insert(value);
    }
    // The values of one request, in the order of its keys.
    void sentRecord(const Record &keys, const Record &values)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
            values_[keys[i]].insert(values[i]);
        records_[keys].insert(values);
    }
    std::string whole(const Bytes &b)
    {
        const auto keys = settingsKeys(b);
        std::set<std::string> names;
        for (const auto &k : keys)
            names.insert(k.first);
        std::lock_guard<std::mutex> lock(mutex_);
        if (names_.empty() || names != names_)
            return "not the keys of the first start";
        for (const auto &v : values_)
            if (v.second.count(keys.at(v.first)) == 0)
                return v.first + "=" + keys.at(v.first) + " was never there nor sent";
        for (const auto &r : records_) {
            const Record values = valuesOf(keys, r.first);
            if (r.second.count(values) == 0) {
                std::string mixed = "a record no request sent:";
                for (size_t i = 0; i < values.size(); ++i)
                    mixed += " " + r.first[i] + "=" + values[i];
                return mixed;
            }
        }
        return std::string();
    }

private:
    static Record valuesOf(const std::map<std::string, std::string> &keys, const Record &names)
    {
        Record values;
        for (const std::string &n : names)
            values.push_back(keys.count(n) ? keys.at(n) : std::string());
        return values;
    }

    std::mutex mutex_;
    std::set<std::string> names_;
    std::map<std::string, std::set<std::string>> values_;
    std::map<Record, std::set<Record>> records_;
};

SettingsSent g_settings;

// Access-point files sent, without the UUID.
std::mutex g_hostapdMutex;
std::set<Bytes> g_hostapdSent;

std::string hostapdWhole(const Bytes &b)
{
    std::lock_guard<std::mutex> lock(g_hostapdMutex);
    return g_hostapdSent.count(withoutUuid(b)) != 0 ? std::string() : "not an access-point file sent";
}

// The DHCP file starts as the writer makes it for the first access-point
// address (192.168.22.101); the start-up may write it again so.
void prepareWifi(K48Process &k48, Allowed &allowed)
{
    const Bytes planted = udhcpdText("192.168.22");
    ASSERT_TRUE(k48.writeFile(kUdhcpd, std::string(planted.begin(), planted.end())));
    allowed.track(kHostapd, true);
    allowed.track(kUdhcpd, false);
    allowed.allow(kUdhcpd, planted);
    allowed.allowWhen(kHostapd, hostapdWhole);
    g_settings.watch(allowed, "WifiIPAddress");
}

// A dotted IPv4 address in host order; false for anything else.
bool ipv4Of(const std::string &text, uint32_t &address)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    address = ntohl(a.s_addr);
    return true;
}

// Once the program runs again, the DHCP server hands out addresses of the
// access point's subnet (255.255.255.0, as the DHCP file says): the pool's
// first and last address and the router lie in the subnet of the stored
// access-point address.
void expectDhcpInWifiSubnet(K48Process &k48, const std::string &when)
{
    Bytes settings, dhcp;
    ASSERT_TRUE(readFile(k48.file(kSettings), settings)) << "settings file missing" << when;
    ASSERT_TRUE(readFile(k48.file(kUdhcpd), dhcp)) << "DHCP file missing" << when;
    const std::string stored = settingsKeys(settings)["WifiIPAddress"];
    uint32_t address = 0;
    ASSERT_TRUE(ipv4Of(stored, address)) << "WifiIPAddress=" << stored << when;
    std::map<std::string, std::string> served;
    std::istringstream lines(std::string(dhcp.begin(), dhcp.end()));
    for (std::string line; std::getline(lines, line);) {
        for (const std::string key : {"start", "end", "option router"}) {
            if (line.compare(0, key.size() + 1, key + " ") == 0)
                std::istringstream(line.substr(key.size())) >> served[key];
        }
    }
    for (const char *key : {"start", "end", "option router"}) {
        uint32_t value = 0;
        EXPECT_TRUE(ipv4Of(served[key], value) && (value & 0xFFFFFF00u) == (address & 0xFFFFFF00u))
            << "the DHCP file's " << key << " \"" << served[key] << "\" is outside the subnet of WifiIPAddress=" << stored
            << when;
    }
}

// Serving "AT+" commands (the access point is up).
bool wifiReady(K48Process &k48)
{
    UdpClient phone;
    const bool serving = waitUntil(
        [&] {
            phone.sendTo(k48.port(13769), text("AT+GETVER"));
            Bytes got;
            return phone.receive(got, testtime::window(300)) &&
                   std::string(got.begin(), got.end()).rfind("OK+GETVER", 0) == 0;
        },
        30000, 0);
    return serving;
}

// Hostapd values: encryption code 3 is "wpa" 2, channel item n is n + 1.
void driveWifi(Peer &p)
{
    UdpClient phone;
    while (!p.stop) {
        const uint32_t n = p.next();
        const std::string ssid = "wall-" + std::to_string(n);
        const std::string pass = "pass" + std::to_string(n * 7919u);
        const int channel = int(n % 11);
        const std::string subnet = "192.168." + std::to_string(30 + n % 200);
        const std::string ip = subnet + "." + std::to_string(2 + n % 250);
        p.allowed.allow(kUdhcpd, udhcpdText(subnet));
        g_settings.sent("WifiIPAddress", ip);
        {
            std::lock_guard<std::mutex> lock(g_hostapdMutex);
            g_hostapdSent.insert(hostapdText(ssid, std::to_string(channel + 1), "2", pass));
        }
        phone.sendTo(p.k48.port(13769), text("AT+SETDATA=2,0," + ssid + ",3," + pass + "," +
                                             std::to_string(channel) + "," + ip + ",5005"));
        // A reply that comes late (the files are written first) is taken
        // with the next command's.
        Bytes got;
        const auto end = testtime::deadline(3000);
        while (std::chrono::steady_clock::now() < end && !p.stop) {
            if (phone.receive(got, testtime::window(200))) {
                if (std::string(got.begin(), got.end()) == "OK+SETDATA")
                    ++p.done;
                break;
            }
        }
    }
}

// Cloud files (0xCC start, 0xC5 pieces, 0xC6 end): the CA certificate (id
// 101) is stored as 0xAA, the id, u32 length and the data; the set-up (id
// 102) as 0xAA, u16 length + 2 and the data. A stored set-up removes the
// barcode file. The 4G text command "setProperty" (0xC4 sub-command 1)
// stores its key-value text as the barcode file (0xAA, u16 big-endian length,
// the text with its line end), removes the set-up and keeps the device id as
// the Barcode setting (24 upper-case hex digits).
const char *const kCaFile = "/data/configs/cloud_cafile";
const char *const kSetupFile = "/data/configs/cloud_setinfo";
const char *const kBarcodeFile = "/data/configs/cloud_barcode";

void prepareCloud(K48Process &k48, Allowed &allowed)
{
    const std::string barcode = "0123456789ABCDEF01234567";
    ASSERT_TRUE(k48.writeFile(kBarcodeFile, barcode));
    allowed.track(kCaFile, true);
    allowed.track(kSetupFile, true);
    allowed.track(kBarcodeFile, true);
    allowed.allow(kBarcodeFile, text(barcode));
    g_settings.watch(allowed, "Barcode");
}

bool setProperty(Peer &p, Host &c)
{
    char id[25];
    std::snprintf(id, sizeof id, "%08X%08X%08X", p.next(), unsigned(p.rng()), unsigned(p.rng()));
    const std::string pairs = "deviceid:" + std::string(id) + " serverport:" + std::to_string(1000 + p.rng() % 9000) + "\r\n";
    Bytes file{0xAA, uint8_t(pairs.size() >> 8), uint8_t(pairs.size())};
    file.insert(file.end(), pairs.begin(), pairs.end());
    p.allowed.allow(kBarcodeFile, file);
    g_settings.sent("Barcode", id);
    Bytes req{1};
    const std::string command = "setProperty " + pairs;
    req.insert(req.end(), command.begin(), command.end());
    const Bytes a = c.ask(request(0xC4, req));
    return a.size() > 2 && std::string(a.begin() + 2, a.end()).rfind("setProperty 200\r\n", 0) == 0;
}

bool cloudUpload(Host &c, const char *name, uint16_t id, const Bytes &data)
{
    Bytes start(name, name + 4);
    le(start, data.size(), 4);
    start.push_back(1);
    const Bytes accepted{0, 200, 0, uint8_t(id), uint8_t(id >> 8)};
    if (!sameAnswer(c, request(0xCC, start), accepted))
        return false;
    for (size_t at = 0; at < data.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, data.size() - at);
        Bytes piece;
        le(piece, id, 2);
        le(piece, at, 4);
        le(piece, n, 2);
        piece.insert(piece.end(), data.begin() + long(at), data.begin() + long(at + n));
        if (!sameAnswer(c, request(0xC5, piece), accepted))
            return false;
    }
    Bytes end;
    le(end, id, 2);
    le(end, data.size(), 4);
    return sameAnswer(c, request(0xC6, end), accepted);
}

void driveCloud(Peer &p)
{
    Host c(p.k48, false);
    for (int i = 0; !p.stop && c.ok(); ++i) {
        if (i % 4 == 3) {
            if (!setProperty(p, c))
                return;
        } else if (i % 4 == 2) {
            // The server of the set-up: 127.0.0.1 on port 9 (nothing listens).
            Bytes setup = pattern(27 + p.rng() % 200, p.next());
            setup[18] = 1;
            setup[19] = 127;
            setup[20] = 0;
            setup[21] = 0;
            setup[22] = 1;
            setup[23] = 9;
            setup[24] = 0;
            Bytes file{0xAA};
            le(file, setup.size() + 2, 2);
            file.insert(file.end(), setup.begin(), setup.end());
            p.allowed.allow(kSetupFile, file);
            if (!cloudUpload(c, "F004", 102, setup))
                return;
        } else {
            const Bytes ca = pattern(500 + p.rng() % 3000, p.next());
            Bytes file{0xAA};
            le(file, 101, 2);
            le(file, ca.size(), 4);
            file.insert(file.end(), ca.begin(), ca.end());
            p.allowed.allow(kCaFile, file);
            if (!cloudUpload(c, "F002", 101, ca))
                return;
        }
        ++p.done;
    }
}

// USB upgrade: a package on the stick's upgrade folder whose executable
// children are staged one after the other as "/data/app/zuvK48N2"; the last
// one is installed. The operator starts it on the communication page's USB
// tab. Package layout: 49-byte header (u16 controller type at 18, u16 child
// count at 47), 21-byte child entries (type, u32 length, u32 offset, six
// version bytes, six bytes not read), then the children.
const char *const kPackage = "/mnt/usb1/ZUV-K36/kill.ZUV";
constexpr int kPackageApps = 6;

Bytes usbPackage(const std::vector<Bytes> &apps)
{
    Bytes pkg(49, 0);
    pkg[18] = 0x52;
    pkg[19] = 0x76;
    pkg[47] = uint8_t(apps.size());
    uint32_t offset = uint32_t(49 + 21 * apps.size());
    for (const Bytes &app : apps) {
        pkg.push_back(10);
        le(pkg, app.size(), 4);
        le(pkg, offset, 4);
        pkg.insert(pkg.end(), {26, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
        offset += uint32_t(app.size());
    }
    for (const Bytes &app : apps)
        pkg.insert(pkg.end(), app.begin(), app.end());
    return pkg;
}

void prepareUsb(K48Process &, Allowed &allowed)
{
    for (const char *p : {kStaged, kInstalled, kLauncher})
        allowed.track(p, true);
    allowed.allowWhen(kLauncher, launcherWhole);
}

// Touches (x, y) until `want` shows. A done notice that another peer's change
// raises may take a touch, which is then repeated (at most five touches).
// The state dump holds `want` within `ms`; false at once when the peer stops.
bool waitState(Peer &p, const std::map<std::string, std::string> &want, int ms)
{
    const bool held = waitUntil(
        [&] {
            if (p.stop)
                return true;
            std::map<std::string, std::string> dump;
            if (!p.k48.tryStateDump(dump, 500))
                return false;
            for (const auto &kv : want) {
                const auto it = dump.find(kv.first);
                if (it == dump.end() || it->second != kv.second)
                    return false;
            }
            return true;
        },
        ms, 50);
    return held && !p.stop;
}

bool tapFor(Peer &p, int x, int y, const std::map<std::string, std::string> &want)
{
    for (int attempt = 0; attempt < 5 && !p.stop; ++attempt) {
        waitState(p, {{"gui.notice.visible", "0"}}, 5000);
        if (!p.k48.tap(x, y))
            return false;
        if (waitState(p, want, 8000))
            return true;
    }
    return false;
}

void startUsbUpgrade(Peer &p)
{
    std::vector<Bytes> apps;
    for (int i = 0; i < kPackageApps; ++i) {
        apps.push_back(pattern(50000 + p.rng() % 300000, p.next()));
        p.allowed.allow(kStaged, apps.back());
        p.allowed.allow(kInstalled, apps.back());
    }
    const Bytes pkg = usbPackage(apps);
    if (!p.k48.writeFile(kPackage, std::string(pkg.begin(), pkg.end())))
        return;
    // Main menu, settings, communication page, its USB tab listing the package.
    if (!tapFor(p, 400, 300, {{"core.g_page_focus", "1"}}) || !tapFor(p, 545, 360, {{"core.g_page_focus", "5"}})
        || !tapFor(p, 695, 170, {{"core.g_page_focus", "10"}})
        || !tapFor(p, 97, 232, {{"gui.field.stackedWidget/page_3/frame_file/file_0", "kill.ZUV"}}))
        return;
    if (tapFor(p, 690, 433, {{"core.g_usb_grade", "1"}}))
        p.done += 2;
}

// The network record: 0xA4 sub 1 sets the address, mask, gateway and control
// port, which the settings file keeps as one record. A host on UDP (its port
// stays) moves the controller between two kinds of network by turns:
// 192.168.S.H/24 with gateway 192.168.S.1 and 10.S.7.H/8 with gateway
// 10.S.0.1, S and H new with every request. When the run lets it, the second
// kind moves the control port to 5006 (no port of another offset's program):
// the start after a kill listens where the file says.
const SettingsSent::Record kNetworkKeys = {"IPAddress", "SubNetMask", "GateWay", "TcpPort"};

struct NetworkRecord {
    Bytes ip, mask, gateway;
    uint16_t port;
};

NetworkRecord networkRecord(uint32_t n, bool portMayMove)
{
    const uint8_t s = uint8_t(n / 2 % 256), h = uint8_t(2 + n / 2 % 250);
    if (n % 2 == 0)
        return {{192, 168, s, h}, {255, 255, 255, 0}, {192, 168, s, 1}, 5005};
    return {{10, s, 7, h}, {255, 0, 0, 0}, {10, s, 0, 1}, uint16_t(portMayMove ? 5006 : 5005)};
}

std::string dottedOf(const uint8_t *b)
{
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

void prepareNetwork(K48Process &, Allowed &allowed)
{
    g_settings.watchRecord(allowed, kNetworkKeys);
}

void driveNetwork(Peer &p)
{
    Host c(p.k48, true, &p.stop);
    while (!p.stop) {
        const NetworkRecord r = networkRecord(p.next(), p.portMayMove);
        g_settings.sentRecord(kNetworkKeys, {dottedOf(r.ip.data()), dottedOf(r.mask.data()),
                                             dottedOf(r.gateway.data()), std::to_string(r.port)});
        Bytes req{1, 0, 0, 0};
        for (const Bytes *field : {&r.ip, &r.mask, &r.gateway})
            req.insert(req.end(), field->begin(), field->end());
        le(req, r.port, 2);
        const Bytes a = c.ask(request(0xA4, req));
        if (a != Bytes{0}) {
            if (!p.stop)
                ADD_FAILURE() << "0xA4 sub 1 answered " << hex(a);
            return;
        }
        ++p.done;
    }
}

// Once the program runs again, it has put the stored record on eth0 and
// 0xA4 sub 3 reports it.
void expectNetworkApplied(K48Process &k48, const std::string &when)
{
    Bytes settings;
    ASSERT_TRUE(readFile(k48.file(kSettings), settings)) << "settings file missing" << when;
    std::map<std::string, std::string> stored = settingsKeys(settings);
    Host c(k48, true);
    const Bytes a = c.ask(request(0xA4, {3}));
    ASSERT_EQ(a.size(), 25u) << "0xA4 sub 3" << when;
    const SettingsSent::Record reported = {dottedOf(&a[11]), dottedOf(&a[15]), dottedOf(&a[19]),
                                           std::to_string(le16(a, 23))};
    for (size_t i = 0; i < kNetworkKeys.size(); ++i)
        EXPECT_EQ(reported[i], stored[kNetworkKeys[i]]) << kNetworkKeys[i] << " reported" << when;
    std::string applied;
    for (const std::string &line : k48.commandLog())
        if (line.rfind("ifconfig eth0 ", 0) == 0 && line.size() > 3 && line.compare(line.size() - 3, 3, " up") == 0)
            applied = line;
    EXPECT_EQ(applied, "ifconfig eth0 " + stored["IPAddress"] + " netmask " + stored["SubNetMask"] + " up") << when;
}

bool controlReady(K48Process &) { return true; }

const KillKind kKinds[] = {
    {"UserModes", {"/data/modes"}, {"/data/modes/.custom_mode2.tmpK1LLed"}, prepareModes, controlReady, driveModes,
     nullptr, expectModesLoaded},
    {"UploadAndInstall", {"/data/app", "/data/configs"},
     {"/data/app/.zuvK48N2.tmpK1LLed", "/data/configs/.alias.json.tmpK1LLed", "/data/configs/led_load_config.ini.lock"},
     prepareUpload, controlReady, driveUpload, expectInstalledRuns, nullptr},
    {"CardAndScanFiles", {"/data/rcvrecovery", "/data/smartmapping"},
     {"/data/rcvrecovery/.a.rcv.tmpK1LLed", "/data/smartmapping/.JXFR.tmpK1LLed"}, prepareCards, controlReady,
     driveCards, nullptr, nullptr},
    {"WifiSettings", {"/etc", "/data/configs"},
     {"/etc/.rtl_hostapd_2G.conf.tmpK1LLed", "/etc/.udhcpd.conf.tmpK1LLed", "/data/configs/tcpip.ini.lock"},
     prepareWifi, wifiReady, driveWifi, nullptr, nullptr, 400, nullptr, expectDhcpInWifiSubnet, true},
    {"CloudSettings", {"/data/configs"},
     {"/data/configs/.cloud_setinfo.tmpK1LLed", "/data/configs/.cloud_barcode.tmpK1LLed",
      "/data/configs/tcpip.ini.lock"},
     prepareCloud, controlReady, driveCloud, nullptr, nullptr},
    {"UsbUpgradeStaging", {"/data/app", "/data/configs"},
     {"/data/app/.zuvK48N2.tmpK1LLed", "/data/configs/.led_load_config.ini.tmpK1LLed"}, prepareUsb, controlReady,
     nullptr, expectInstalledRuns, nullptr, 3000, startUsbUpgrade},
    {"NetworkRecord", {"/data/configs"}, {"/data/configs/tcpip.ini.lock"}, prepareNetwork, controlReady, driveNetwork,
     nullptr, nullptr, 400, nullptr, expectNetworkApplied, true},
};

void PrintTo(const KillKind &kind, std::ostream *os) { *os << kind.name; }

// Temporary files of a write cut short in the folders: the program's own
// (".<name>.tmp" and six characters) and QSettings' lock files.
std::vector<std::string> leftovers(const std::string &root, const std::vector<std::string> &folders)
{
    std::vector<std::string> out;
    for (const std::string &folder : folders) {
        const QDir dir(QString::fromStdString(root + folder));
        for (const QString &name :
             dir.entryList({QStringLiteral(".*.tmp??????"), QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden))
            out.push_back(folder + "/" + name.toStdString());
    }
    return out;
}

// Kills during the writes of `kinds`, whose peers run side by side: `rounds`
// kills, each followed by a start that is checked.
void runKills(const std::vector<const KillKind *> &kinds, int rounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    std::mt19937 rng(std::random_device{}());
    const unsigned seed = rng();
    rng.seed(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Allowed allowed;
    g_settings.reset();
    std::atomic<uint32_t> serial{0};
    std::vector<std::string> folders, planted, left;
    int window = 0;
    for (const KillKind *k : kinds) {
        for (const std::string &f : k->folders)
            if (std::find(folders.begin(), folders.end(), f) == folders.end())
                folders.push_back(f);
        planted.insert(planted.end(), k->planted.begin(), k->planted.end());
        window = std::max(window, k->killWindowMs);
    }
    const bool portMayMove =
        std::all_of(kinds.begin(), kinds.end(), [](const KillKind *k) { return k->portMayMove; });
    int killsWithFiles = 0;
    std::chrono::steady_clock::duration firstStart{};
    std::map<std::string, int> caught;  // temporary files the kills left, by name

    for (int round = 0; round <= rounds; ++round) {
        const std::string when = " (round " + std::to_string(round) + ")";
        K48Process k48(root);
        for (const KillKind *k : kinds)
            if (round == 0)
                k->prepare(k48, allowed);
        for (const std::string &p : planted)
            ASSERT_TRUE(k48.writeFile(p, "cut short"));
        left.insert(left.end(), planted.begin(), planted.end());
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(k48.startAndWaitRunning()) << when << k48.output();
        const auto took = std::chrono::steady_clock::now() - began;
        if (round == 0)
            firstStart = took;
        EXPECT_LT(took - firstStart, kLockWait) << "the start waited for a lock file" << when;
        for (const KillKind *k : kinds)
            ASSERT_TRUE(k->ready(k48)) << k->name << " not ready" << when << k48.output();
        for (const std::string &p : left)
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + p))) << p << " left after the start" << when;
        for (const KillKind *k : kinds)
            if (k->expectStarted)
                k->expectStarted(k48, " after the start" + when);
        // The first start's files are where the test begins.
        g_settings.takeFirst(root);
        if (round > 0)
            allowed.expectWhole(root, "after the start" + when);
        allowed.takeCurrent(root);
        if (round == rounds) {
            for (const KillKind *k : kinds)
                if (k->expectLoaded)
                    k->expectLoaded(k48);
            break;
        }

        std::atomic<bool> stop{false};
        std::vector<std::unique_ptr<Peer>> peers;
        std::vector<std::thread> threads;
        for (size_t i = 0; i < kinds.size(); ++i)
            peers.emplace_back(new Peer{k48, allowed, stop, {}, serial, std::mt19937(rng()), portMayMove});
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i]->lead)
                kinds[i]->lead(*peers[i]);
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i]->drive)
                threads.emplace_back([k = kinds[i], peer = peers[i].get()] { k->drive(*peer); });
        // Every peer's writes are under way; the kill comes at a random moment
        // among them.
        const bool writing = waitUntil(
            [&] {
                return std::all_of(peers.begin(), peers.end(), [](const std::unique_ptr<Peer> &p) { return p->done >= 2; });
            },
            30000, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, window)(rng)));
        // The peers may still signal the process: it is reaped once they are done.
        k48.sendSignal(SIGKILL);
        stop = true;
        for (std::thread &t : threads)
            t.join();
        k48.kill();
        std::string counts;
        for (size_t i = 0; i < kinds.size(); ++i)
            counts += std::string(" ") + kinds[i]->name + " " + std::to_string(peers[i]->done);
        ASSERT_TRUE(writing) << "writes answered:" << counts << when << k48.output();

        allowed.expectWhole(root, "after the kill" + when);
        for (const KillKind *k : kinds)
            if (k->expectFiles)
                k->expectFiles(root, "after the kill" + when);
        int present = 0;
        for (const std::string &p : allowed.paths())
            present += QFileInfo::exists(QString::fromStdString(root + p)) ? 1 : 0;
        killsWithFiles += present > 0 ? 1 : 0;
        left = leftovers(root, folders);
        for (const std::string &l : left)
            ++caught[l.find(".tmp") != std::string::npos ? l.substr(0, l.size() - 6) + "XXXXXX" : l];
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(killsWithFiles, 0) << "no kill found a file written";
    std::string names;
    for (const KillKind *k : kinds)
        names += std::string(names.empty() ? "" : ", ") + k->name;
    std::printf("%s: %d kills; temporary files they left (each removed by the next start):", names.c_str(), rounds);
    for (const auto &c : caught)
        std::printf(" %s x%d", c.first.c_str(), c.second);
    std::printf("\n");
}

} // namespace

// Every kind of write at once: each kill lands among the writes of all of them.
TEST(WriteKillE2E, EveryFileIsWholeAfterKillsAmongAllWrites)
{
    std::vector<const KillKind *> all;
    for (const KillKind &k : kKinds)
        all.push_back(&k);
    runKills(all, killRounds(4));
}

// One kind at a time, for the long run (K48_KILL_ROUNDS).
class WriteKillKindE2E : public ::testing::TestWithParam<KillKind> {};

TEST_P(WriteKillKindE2E, EveryFileIsWholeAfterAKillAndTheNextStartCleansUp)
{
    const int rounds = killRounds(0);
    if (rounds == 0)
        GTEST_SKIP() << "K48_KILL_ROUNDS not set: the kinds run together in WriteKillE2E";
    runKills({&GetParam()}, rounds);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteKillKindE2E, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KillKind> &info) { return std::string(info.param.name); });

// A host moving the controller between networks (0xA4 sub 1, the control
// port too) while a phone moves the access point ("AT+SETDATA=2"), for the
// long run (K48_KILL_ROUNDS).
TEST(WriteKillKindsTogetherE2E, NetworkAndAccessPointRecordsAreWholeAfterKillsAmongTheirWrites)
{
    const int rounds = killRounds(0);
    if (rounds == 0)
        GTEST_SKIP() << "K48_KILL_ROUNDS not set: the kinds run together in WriteKillE2E";
    std::vector<const KillKind *> records;
    for (const KillKind &k : kKinds)
        if (std::string(k.name) == "NetworkRecord" || std::string(k.name) == "WifiSettings")
            records.push_back(&k);
    ASSERT_EQ(records.size(), 2u);
    runKills(records, rounds);
}
