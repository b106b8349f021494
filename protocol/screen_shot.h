#pragma once
// The LCD screenshot a host reads with command 0x61: taken on request,
// saved as "/123.png" and kept in memory (two 0xAA bytes, then the file).
#include "core/hook.h"

#include <QImage>
#include <cstdint>
#include <mutex>
#include <vector>

class ScreenShot {
public:
    // How long a link thread waits for the GUI thread to grab the screen.
    static constexpr int GUI_WAIT_MS = 10000;

    // Grabs the 800x480 screen on the GUI thread, saves "/123.png" and loads
    // it. Keeps the previous picture when any step fails, and when the GUI
    // thread has not grabbed it within GUI_WAIT_MS (the request is then
    // withdrawn: the link goes on serving).
    static void take();
    // Length of the PNG file of the last screenshot (0 before the first).
    static uint32_t length();
    // Byte k of the buffer: 0xAA for k = 0 and 1, then the file; 0 beyond.
    static uint8_t byteAt(uint32_t k);

    // The 800x480 screen as the operator sees it, asked for on the GUI
    // thread (set by the start-up to the window stack's picture). Unset, or
    // when it answers a null image, take() fails and keeps the old picture.
    static Hook<QImage()> grab_screen;

private:
    static std::mutex &mutex();
    static std::vector<uint8_t> &buffer();
};
