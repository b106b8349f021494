#pragma once
// The program's lines on standard output (debug and status messages). A
// thread's text is gathered until its line ends; finished lines go out in
// whole-line writes of at most PIPE_BUF bytes, so lines of different threads
// never cut into one another, whatever pieces a thread prints a line in. A
// thread's unfinished line goes out, ended, when the thread ends or when it
// grows to kLongestLine.
//
// Printing never waits for good on standard output: when it takes nothing
// for a few seconds (nobody reads the pipe), lines are dropped instead of
// holding up every thread that prints, the control links among them, and
// once it takes lines again a line says how many were dropped.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform
{

class LineLog
{
public:
    static constexpr size_t kLongestLine = 65536;

    // printf-style text added to the calling thread's line.
    static void print(const char *format, ...) __attribute__((format(printf, 1, 2)));
    static void vprint(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
    // The text a printf-style format gives, whole however long.
    static std::string vformat(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
    // Text as it stands.
    static void write(const char *text, size_t size);
    static void write(const std::string &text) { write(text.data(), text.size()); }
    // Ends the calling thread's unfinished line, if it has one.
    static void endLine();
};

} // namespace platform
