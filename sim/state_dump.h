#pragma once
// The simulated board's state file <root>/sim/state.txt: one register a line,
// "name.register=value", from every chip model that registered, plus the SoC
// window's written registers ("soc.0x1F207810=0x0010"). Written on SIGUSR1
// and on request; replaced atomically, so a reader never sees half a file.
#include <functional>
#include <string>
#include <vector>

namespace sim {

class StateDump {
public:
    // What a model's dump function fills: add("reg06", "0x80") becomes the
    // line "<model name>.reg06=0x80".
    class Lines {
    public:
        void add(const std::string &key, const std::string &value);
        void addHex(const std::string &key, unsigned long long value, int digits = 2);
        const std::vector<std::string> &lines() const { return lines_; }

    private:
        friend class StateDump;
        explicit Lines(std::string prefix) : prefix_(std::move(prefix)) {}
        std::string prefix_;
        std::vector<std::string> lines_;
    };
    using DumpFunction = std::function<void(Lines &)>;

    // Registers (or replaces) a model's dump under `name`.
    static void add(const std::string &name, DumpFunction dump);
    static void remove(const std::string &name);
    static std::vector<std::string> names();

    // The whole content, models by name, then the SoC registers by address.
    static std::string text();
    // Writes <root>/sim/state.txt (temporary file, sync, rename); false on failure.
    static bool write();

    // SIGUSR1 writes the file: the handler only wakes a dump thread (self-pipe),
    // which does the writing. Safe to call more than once.
    static bool installSignalHandler();
    // Stops the dump thread and restores the default action (tests).
    static void removeSignalHandler();
};

} // namespace sim
