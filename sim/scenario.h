#pragma once
// The simulated board's scenario: <root>/sim/board.json says which inputs carry
// which timing, how many receiving cards hang on each output port, canned
// answers of commands, fault knobs and the chip-ID words. A missing or broken
// file gives the defaults (it is never changed or removed). The file is read
// again when it changes, so a running system can be re-cabled from outside.
//
// {
//   "inputs":   [{"input": 2, "width": 1920, "height": 1080, "refresh": 60, "interlaced": false}],
//   "cards":    [[4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]],
//   "commands": [{"prefix": "ifconfig eth0", "status": 0, "output": "..."}],
//   "faults":   {"eth0_present": 1, "soc_open_fails": 0},
//   "chip_id":  ["0x1A2B3C4D", "0x00C0FFEE", "0x5EED0161"],
//   "modem4g":  {"version": "26033001", "iccid": "898600...", "imsi": "460...", "imei": "86...",
//                "signal": 20, "online": 0}
// }
// Inputs not listed are absent; an input entry may say "present": false.
// Inputs 0-3 (the HDMI receivers) also take "dvi", "colour" (0 RGB, 1 YCbCr
// 4:2:2, 2 YCbCr 4:4:4), "vic", "3d" (the vendor infoframe's 3D structure)
// and "five_volt_only".
// Inputs 4 and 5 (the V-by-One receivers) also take "colour" ("rgb",
// "yuv444" or "yuv420"), "hdmi20" (true for an HDMI 2.0 link) and "cec": the
// CEC frames the source sends, each an array of 2-16 bytes (header, opcode,
// operands; at most 15 frames), delivered when they change.
// "status" is the raw wait status (256 = exit status 1); "exit" gives the exit
// status instead. Missing sections keep their defaults. "modem4g" puts a 4G
// module on serial port 1 (read at start-up only; its fields are optional).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class Scenario {
public:
    static constexpr int kInputs = 6;
    static constexpr int kFpgas = 2;
    static constexpr int kPorts = 12;

    struct InputTiming {
        bool present = false;
        int width = 0;
        int height = 0;
        int refresh = 0;   // Hz
        bool interlaced = false;
        // What an HDMI receiver of inputs 0-3 sees besides the picture.
        bool dvi = false;          // a DVI source (no infoframes, no audio)
        int colour = 0;            // 0 RGB, 1 YCbCr 4:2:2, 2 YCbCr 4:4:4
        int vic = 0;               // the AVI infoframe's video code
        int structure3D = -1;      // 3D structure of the vendor infoframe, -1 none
        bool fiveVoltOnly = false; // cable with 5 V but no picture
        bool operator==(const InputTiming &o) const
        {
            return present == o.present && width == o.width && height == o.height && refresh == o.refresh &&
                   interlaced == o.interlaced && dvi == o.dvi && colour == o.colour && vic == o.vic &&
                   structure3D == o.structure3D && fiveVoltOnly == o.fiveVoltOnly;
        }
    };
    // What the V-by-One receivers' inputs (4 and 5) say beyond the timing.
    struct ReceiverInput {
        int colour = 0;  // AVI colour format: 0 RGB, 2 YUV 4:4:4, 3 YUV 4:2:0
        bool hdmi20 = false;
        std::vector<std::vector<uint8_t>> cec;
    };
    struct CannedCommand {
        std::string prefix;
        int status = 0;    // raw wait status
        std::string output;
    };
    // The 4G module's report: version (four BCD bytes), ICCID, IMSI, IMEI,
    // signal level and online flag.
    struct Modem4g {
        bool present = false;
        std::array<uint8_t, 4> version{{0x26, 0x03, 0x30, 0x01}};
        std::string iccid = "89860000000000000001";
        std::string imsi = "460000000000001";
        std::string imei = "860000000000001";
        int signal = 20;
        int online = 0;
    };
    struct Data {
        std::array<InputTiming, kInputs> inputs{};
        std::array<ReceiverInput, kInputs> receiverInputs{};
        std::array<std::array<int, kPorts>, kFpgas> cards{};
        std::vector<CannedCommand> commands;
        std::map<std::string, int> faults;
        std::array<uint32_t, 3> chipId{};
        Modem4g modem4g;
        // A fault knob's value, `fallback` when the scenario has none.
        int fault(const std::string &name, int fallback = 0) const;
    };
    using Listener = std::function<void()>;

    // The defaults: 1920x1080 60 Hz on input 2, four cards on ports 0 and 1 of
    // FPGA 0, eth0 present, the SoC window's default chip IDs.
    static Data defaults();
    // Parses a scenario text; false (and `out` = defaults) when it is malformed.
    static bool parse(const std::string &json, Data &out);

    // Reads `file` now (default: <root>/sim/board.json).
    explicit Scenario(const std::string &file = std::string());
    ~Scenario();
    Scenario(const Scenario &) = delete;
    Scenario &operator=(const Scenario &) = delete;

    std::string file() const { return file_; }

    // Copies taken under the lock.
    Data data() const;
    InputTiming input(int index) const;                 // absent for an index outside 0..5
    int cards(int fpga, int port) const;                 // 0 outside the ranges
    std::vector<CannedCommand> commands() const;
    int fault(const std::string &name) const;            // file, else default table, else 0
    int fault(const std::string &name, int fallback) const;
    std::map<std::string, int> faults() const;           // defaults merged with the file
    std::array<uint32_t, 3> chipId() const;
    // True when the file held a well-formed scenario at the last read.
    bool loadedFromFile() const;

    // Reads the file again; true (and the listeners told) when its content changed.
    bool reload();
    // Listeners run on the thread that noticed the change (the watcher thread).
    int addListener(Listener listener);
    void removeListener(int id);
    // Watches the folder and reloads when the file is written, replaced or
    // removed. The watcher thread waits in poll; it never spins.
    bool startWatching();
    void stopWatching();

private:
    void watch(int inotifyFd, int stopFd);

    std::string file_;
    mutable std::mutex mutex_;
    Data data_;
    bool fromFile_ = false;
    std::string lastText_;
    bool lastExists_ = false;

    std::mutex listenerMutex_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;

    std::thread watcher_;
    int stopFd_ = -1;
};

} // namespace sim
