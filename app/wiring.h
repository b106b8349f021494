#pragma once
// The calls from lower layers up into higher ones: every hook of the program
// (core/hook.h) is set here and nowhere else, before any engine thread runs.
#include <string>
#include <vector>

class Wiring {
public:
    // Sets every hook. Each hook resolves its object when it is called, so a
    // hook whose object does not exist yet does nothing: the start-up runs
    // this first, before it builds the objects.
    static void wireLayers();

    // Its parts, from the bottom up (tests run the parts they need):
    // changes of the parameter block and of the inputs wake the scaler
    // thread, the scaler's requests wake the FPGA thread;
    static void wireEngines();
    // the refresh dispatcher and the USB watcher reach the pages;
    static void wirePages();
    // the USB upgrade shows its progress and writes the scaler's flash;
    static void wireUsbUpgrade();
    // receiving-card frames of the control links go to the FPGA engine, the
    // cards' answers back to the link that asked;
    static void wireCardFrames();
    // the control protocol reaches the screen, the 4G link, the cloud client
    // and the Wi-Fi manager above it;
    static void wireProtocol();
    // the host's touch driver follows the touch device's records (host build;
    // the board's panel driver needs no hooks).
    static void wireTouch();

    // The start-up's check that the wiring is whole: true when every
    // required hook of the program is set; otherwise it writes the names of
    // those that are not to standard error and answers false (the start-up
    // then stops).
    static bool hooksComplete();
};
