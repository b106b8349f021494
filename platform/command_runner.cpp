#include "platform/command_runner.h"

#include <cstring>

namespace platform {

namespace {

// Output redirections the system's command texts use; they only silence the
// command, so without a shell they become "discard the output".
bool isRedirection(const std::string &token)
{
    static const char *const forms[] = {
        "&>/dev/null", ">/dev/null", "1>/dev/null", "2>/dev/null", ">&/dev/null",
    };
    for (const char *f : forms) {
        if (token == f)
            return true;
    }
    return false;
}

// Bytes that mean something to a shell: a text holding one of them cannot be
// run faithfully as a plain argument vector, so it is refused.
bool hasShellSyntax(const std::string &token)
{
    static const char specials[] = ";|&$`<>'\"\\\n\r*?()[]";
    if (token.find_first_of(specials, 0, sizeof(specials) - 1) != std::string::npos)
        return true;
    return token[0] == '~' || token[0] == '#';
}

} // namespace

Command Command::fromText(const std::string &text)
{
    Command cmd;
    cmd.text = text;
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(current);

    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string &t = tokens[i];
        if (t == "2>&1")
            continue;  // standard error joins standard output
        if (isRedirection(t)) {
            cmd.discardOutput = true;
            continue;
        }
        // "> /dev/null" written with a blank.
        if ((t == ">" || t == "&>" || t == "1>" || t == "2>") && i + 1 < tokens.size() && tokens[i + 1] == "/dev/null") {
            cmd.discardOutput = true;
            ++i;
            continue;
        }
        if (hasShellSyntax(t)) {
            cmd.argv.clear();
            cmd.discardOutput = false;
            return cmd;
        }
        cmd.argv.push_back(t);
    }
    return cmd;
}

} // namespace platform
