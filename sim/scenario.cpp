/*
 * Loads the board scenario from a JSON file and keeps it current. parse() starts from defaults(),
 * and each known section overwrites what it validates and skips bad entries; malformed JSON, a
 * top-level array or an oversized text rejects the whole file. reload() rereads the file and
 * reparses only when its existence or bytes changed. It then swaps data_ under mutex_ and calls
 * copies of the listeners outside both locks. startWatching() runs watch() on its own thread,
 * which waits on inotify events for the folder and on an eventfd that stopWatching() signals.
 */
#include "sim/scenario.h"

#include "platform/host/host_soc.h"
#include "platform/paths.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace sim {

namespace pt = boost::property_tree;

namespace {

// Texts longer than 1 MiB are refused before parsing.
constexpr size_t kMaxFileSize = 1024 * 1024;
constexpr int kMaxCardsPerPort = 1024;

// Fault knobs present before any file is read. A file's "faults" section adds or overrides entries
// but cannot remove these, because readFaults writes into the map that defaults() filled.
const std::map<std::string, int> &defaultFaults()
{
    static const std::map<std::string, int> faults = {
        {"eth0_present", 1},
        {"soc_open_fails", 0},
    };
    return faults;
}

// Stores into `out` only when the key exists, converts to int and lies in [low, high]. Otherwise
// `out` keeps its value, so the caller's default survives.
template <typename T>
bool intIn(const pt::ptree &node, const char *key, int low, int high, T &out)
{
    auto v = node.get_optional<int>(key);
    if (!v || *v < low || *v > high)
        return false;
    out = static_cast<T>(*v);
    return true;
}

// The base follows the prefix as strtoull reads it, e.g. "0x00C0FFEE" gives 0xC0FFEE. A leading
// '-' is refused because strtoull would wrap it, and trailing characters, overflow or values above
// 32 bits fail.
bool parseWord(const std::string &text, uint32_t &out)
{
    if (text.empty() || text[0] == '-')
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// The V-by-One receivers' own fields; wrong values are left out.
void readReceiverFields(const pt::ptree &in, Scenario::ReceiverInput &t)
{
    // An unknown colour name falls back to 0 (RGB).
    static const std::map<std::string, int> kColours = {{"rgb", 0}, {"yuv444", 2}, {"yuv420", 3}};
    const auto colour = kColours.find(in.get<std::string>("colour", "rgb"));
    t.colour = colour == kColours.end() ? 0 : colour->second;
    t.hdmi20 = in.get_optional<bool>("hdmi20").value_or(false);
    const auto frames = in.get_child_optional("cec");
    if (!frames)
        return;
    constexpr size_t kMaxFrames = 15;
    for (const auto &f : *frames) {
        std::vector<uint8_t> bytes;
        bool good = true;
        // After one bad byte, good stays false, so the rest is not pushed and the whole frame is
        // dropped.
        for (const auto &b : f.second) {
            const auto v = b.second.get_value_optional<int>();
            good = good && v && *v >= 0 && *v <= 255;
            if (good)
                bytes.push_back(uint8_t(*v));
        }
        if (good && bytes.size() >= 2 && bytes.size() <= 16 && t.cec.size() < kMaxFrames)
            t.cec.push_back(bytes);
    }
}

void readInputs(const pt::ptree &inputs, Scenario::Data &out)
{
    // Reading the section replaces the defaults, so the default input 2 disappears unless it is
    // listed.
    out.inputs = {};
    out.receiverInputs = {};
    for (const auto &entry : inputs) {
        const pt::ptree &in = entry.second;
        int index = -1;
        // An entry without a valid index, or with width, height or refresh out of range, is
        // skipped. A later entry with the same index overwrites an earlier one.
        if (!intIn(in, "input", 0, Scenario::kInputs - 1, index))
            continue;
        Scenario::InputTiming t;
        if (!intIn(in, "width", 1, 8192, t.width) || !intIn(in, "height", 1, 8192, t.height) ||
            !intIn(in, "refresh", 1, 240, t.refresh))
            continue;
        t.interlaced = in.get_optional<bool>("interlaced").value_or(false);
        t.present = in.get_optional<bool>("present").value_or(true);
        t.dvi = in.get_optional<bool>("dvi").value_or(false);
        t.fiveVoltOnly = in.get_optional<bool>("five_volt_only").value_or(false);
        // Inputs 0-3 give the colour as a number; inputs 4-5 by name (below).
        const bool hdmiInput = index < 4;
        // An invalid colour, vic or 3d value drops the whole entry. An absent one keeps its
        // default.
        if (hdmiInput && in.count("colour") && !intIn(in, "colour", 0, 2, t.colour))
            continue;
        if (in.count("vic") && !intIn(in, "vic", 0, 255, t.vic))
            continue;
        if (in.count("3d") && !intIn(in, "3d", 0, 15, t.structure3D))
            continue;
        out.inputs[static_cast<size_t>(index)] = t;
        // Receiver fields are read for every index; for inputs 0-3 a numeric colour matches no
        // name and gives 0.
        readReceiverFields(in, out.receiverInputs[static_cast<size_t>(index)]);
    }
}

void readCards(const pt::ptree &cards, Scenario::Data &out)
{
    // Cards are zeroed first. Extra FPGAs or ports are ignored, and a bad value leaves 0 in its
    // slot but still takes its position.
    out.cards = {};
    size_t fpga = 0;
    for (const auto &f : cards) {
        if (fpga >= static_cast<size_t>(Scenario::kFpgas))
            break;
        size_t port = 0;
        for (const auto &p : f.second) {
            if (port >= static_cast<size_t>(Scenario::kPorts))
                break;
            auto v = p.second.get_value_optional<int>();
            if (v && *v >= 0 && *v <= kMaxCardsPerPort)
                out.cards[fpga][port] = *v;
            ++port;
        }
        ++fpga;
    }
}

void readCommands(const pt::ptree &commands, Scenario::Data &out)
{
    out.commands.clear();
    for (const auto &entry : commands) {
        const pt::ptree &c = entry.second;
        auto prefix = c.get_optional<std::string>("prefix");
        if (!prefix || prefix->empty())
            continue;
        Scenario::CannedCommand cmd;
        cmd.prefix = *prefix;
        int exitStatus = 0;
        // "exit" wins over "status" and is shifted into bits 8-15, e.g. exit 1 gives the raw
        // status 256.
        if (intIn(c, "exit", 0, 255, exitStatus))
            cmd.status = exitStatus << 8;
        else
            intIn(c, "status", INT_MIN, INT_MAX, cmd.status);
        cmd.output = c.get<std::string>("output", std::string());
        out.commands.push_back(cmd);
    }
}

void readFaults(const pt::ptree &faults, Scenario::Data &out)
{
    for (const auto &entry : faults) {
        // Array-style entries have empty names and are skipped, and non-integer values are
        // ignored.
        if (entry.first.empty())
            continue;
        auto v = entry.second.get_value_optional<int>();
        if (v)
            out.faults[entry.first] = *v;
    }
}

void readChipId(const pt::ptree &ids, Scenario::Data &out)
{
    // Words are taken by position. An unparseable word keeps the default at its place, later words
    // still apply, and entries past the third are ignored.
    size_t i = 0;
    for (const auto &entry : ids) {
        if (i >= out.chipId.size())
            break;
        uint32_t word;
        if (parseWord(entry.second.get_value<std::string>(), word))
            out.chipId[i] = word;
        ++i;
    }
}

// A report text of at most `size` printable ASCII characters; anything else
// keeps the default.
void reportText(const pt::ptree &node, const char *key, size_t size, std::string &out)
{
    auto v = node.get_optional<std::string>(key);
    if (!v || v->size() > size)
        return;
    // Any character outside 0x20..0x7E rejects the whole text.
    for (char c : *v)
        if (c < 0x20 || c > 0x7E)
            return;
    out = *v;
}

void readModem4g(const pt::ptree &modem, Scenario::Data &out)
{
    Scenario::Modem4g m;
    // The module counts as present whenever the section exists, even if it is empty.
    m.present = true;
    if (auto v = modem.get_optional<std::string>("version")) {
        uint32_t word;
        // Exactly eight hex digits, stored most significant first: "26033001" gives 0x26, 0x03,
        // 0x30, 0x01.
        if (v->size() == 8 && parseWord("0x" + *v, word))
            for (size_t i = 0; i < 4; ++i)
                m.version[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
    }
    reportText(modem, "iccid", 20, m.iccid);
    reportText(modem, "imsi", 15, m.imsi);
    reportText(modem, "imei", 15, m.imei);
    intIn(modem, "signal", 0, 255, m.signal);
    intIn(modem, "online", 0, 255, m.online);
    out.modem4g = m;
}

// Fails only when the file cannot be opened; an empty file gives empty text and true.
bool readFile(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

} // namespace

Scenario::Data Scenario::defaults()
{
    Data d;
    d.inputs[2] = InputTiming{true, 1920, 1080, 60, false};
    d.cards[0][0] = 4;
    d.cards[0][1] = 4;
    d.faults = defaultFaults();
    for (int i = 0; i < 3; ++i)
        d.chipId[static_cast<size_t>(i)] = platform::HostSoc::kDefaultChipId[i];
    return d;
}

bool Scenario::parse(const std::string &json, Data &out)
{
    // Set first so that every failure path leaves `out` at the defaults.
    out = defaults();
    if (json.size() > kMaxFileSize)
        return false;
    pt::ptree tree;
    try {
        std::istringstream in(json);
        pt::read_json(in, tree);
    } catch (const std::exception &) {
        return false;
    }
    // An object at the top: its children have names (an array's have none).
    if (!tree.empty() && tree.begin()->first.empty())
        return false;
    // Filled in a local so that an exception thrown by a reader leaves `out` at the defaults.
    Data d = defaults();
    try {
        if (auto v = tree.get_child_optional("inputs"))
            readInputs(*v, d);
        if (auto v = tree.get_child_optional("cards"))
            readCards(*v, d);
        if (auto v = tree.get_child_optional("commands"))
            readCommands(*v, d);
        if (auto v = tree.get_child_optional("faults"))
            readFaults(*v, d);
        if (auto v = tree.get_child_optional("chip_id"))
            readChipId(*v, d);
        if (auto v = tree.get_child_optional("modem4g"))
            readModem4g(*v, d);
    } catch (const std::exception &) {
        return false;
    }
    out = d;
    return true;
}

Scenario::Scenario(const std::string &file)
    : file_(file.empty() ? platform::Paths::map(std::string("/sim/board.json")) : file), data_(defaults())
{
    reload();
}

Scenario::~Scenario()
{
    stopWatching();
}

Scenario::Data Scenario::data() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
}

Scenario::InputTiming Scenario::input(int index) const
{
    if (index < 0 || index >= kInputs)
        return InputTiming();
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.inputs[static_cast<size_t>(index)];
}

int Scenario::cards(int fpga, int port) const
{
    if (fpga < 0 || fpga >= kFpgas || port < 0 || port >= kPorts)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.cards[static_cast<size_t>(fpga)][static_cast<size_t>(port)];
}

std::vector<Scenario::CannedCommand> Scenario::commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.commands;
}

int Scenario::fault(const std::string &name) const
{
    return fault(name, 0);
}

int Scenario::fault(const std::string &name, int fallback) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.fault(name, fallback);
}

int Scenario::Data::fault(const std::string &name, int fallback) const
{
    auto it = faults.find(name);
    return it == faults.end() ? fallback : it->second;
}

std::map<std::string, int> Scenario::faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.faults;
}

std::array<uint32_t, 3> Scenario::chipId() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.chipId;
}

bool Scenario::loadedFromFile() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fromFile_;
}

bool Scenario::reload()
{
    std::string text;
    // Read outside the lock so that slow file access does not block data() callers.
    const bool exists = readFile(file_, text);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A missing file compares as false with empty text. With the initial lastExists_ false and
        // lastText_ empty, the first reload of a missing file returns false and keeps the
        // constructor's defaults.
        if (exists == lastExists_ && text == lastText_)
            return false;
        lastExists_ = exists;
        lastText_ = text;
        Data d;
        // A malformed file gives the defaults and makes loadedFromFile() false.
        fromFile_ = exists && parse(text, d);
        data_ = fromFile_ ? d : defaults();
    }
    // Listeners are copied and run outside both locks, so a listener may call data() or add and
    // remove listeners without locking a mutex its own thread holds.
    std::vector<Listener> listeners;
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        for (const auto &l : listeners_)
            listeners.push_back(l.second);
    }
    for (const auto &l : listeners)
        l();
    return true;
}

int Scenario::addListener(Listener listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    // Ids start at 1 and are never reused.
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void Scenario::removeListener(int id)
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listeners_.erase(id);
}

bool Scenario::startWatching()
{
    if (watcher_.joinable())
        return true;
    const size_t slash = file_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : file_.substr(0, slash);
    // The folder is watched rather than the file, so the watch keeps working when the file is
    // replaced by a rename or is created later.
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in < 0)
        return false;
    if (inotify_add_watch(in, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0) {
        ::close(in);
        return false;
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        ::close(in);
        return false;
    }
    // Catch a change made between the first read and the watch.
    reload();
    // The thread owns the inotify descriptor and closes it when it ends.
    watcher_ = std::thread(&Scenario::watch, this, in, stopFd_);
    return true;
}

void Scenario::stopWatching()
{
    if (!watcher_.joinable())
        return;
    const uint64_t one = 1;
    // Writing to the eventfd wakes the poll; the descriptor is closed only after join so the
    // thread never polls a closed descriptor.
    ssize_t ignored = ::write(stopFd_, &one, sizeof one);
    (void)ignored;
    watcher_.join();
    ::close(stopFd_);
    stopFd_ = -1;
}

void Scenario::watch(int inotifyFd, int stopFd)
{
    pthread_setname_np(pthread_self(), "sim-scenario");
    const size_t slash = file_.rfind('/');
    const std::string name = slash == std::string::npos ? file_ : file_.substr(slash + 1);
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // EINTR retries the wait; any other poll error ends the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A stop request wins over pending file events.
        if (fds[1].revents)
            break;
        bool ours = false;
        ssize_t n;
        // Drains the non-blocking descriptor until read stops returning data. Each record is the
        // header plus `len` name bytes.
        while ((n = ::read(inotifyFd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Events with no name are ignored. Any number of events naming the file lead to a
                // single reload per wake-up.
                if (event->len > 0 && name == event->name)
                    ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (ours)
            reload();
    }
    ::close(inotifyFd);
}

} // namespace sim
