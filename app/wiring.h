#pragma once
// The calls from lower layers up into higher ones: every hook of the program
// (core/hook.h) is set here and nowhere else. A hook whose target is a
// function of a higher layer is set first thing (wireLayers); a hook that
// carries an object is bound to the object main built, as soon as main built
// it: the engines before their threads start (wireEngines, wireCardFrames),
// the 4G link and the cloud client once main built them (wireLinks). Until
// then such a hook is unset and a call of it does nothing and answers R(), as
// a call before the object existed always did.
#include <string>
#include <vector>

class c331_manage;
class fpga_manage;
class FpgaCardForwarder;
class Jx_uart_inout_4G;
class networkclient_Manage;

class Wiring {
public:
    // How far the start-up is: the hooks that must be set by then.
    enum class Stage {
        Engines, // the engines are wired, their threads about to start
        Links    // the links are wired too: every hook
    };

    // The hooks whose targets are functions, first thing, before any object
    // exists. Its parts (tests run the parts they need):
    static void wireLayers();
    // the refresh dispatcher and the USB watcher reach the pages;
    static void wirePages();
    // the control protocol reaches the screen, the 4G text commands, the
    // cloud settings and the Wi-Fi manager above it;
    static void wireProtocol();
    // the host's touch driver follows the touch device's records (host build;
    // the board's panel driver needs no hooks).
    static void wireTouch();

    // After main built the engines, before their threads start: changes of
    // the parameter block and of the inputs wake the scaler thread, the
    // scaler's requests wake the FPGA thread, the USB upgrade writes the
    // scaler's flash.
    static void wireEngines(fpga_manage &fpga, c331_manage &scaler);
    // With the engines: the cards' answers go back to the control link that
    // asked, through the links' way to the cards.
    static void wireCardFrames(FpgaCardForwarder &cards);
    // Once main built them: new cloud settings wake the 4G link, the control
    // links reach the cloud client.
    static void wireLinks(Jx_uart_inout_4G &modem, networkclient_Manage &cloud);
    // The names of the hooks wireLinks sets, in name order.
    static std::vector<std::string> linkHooks();

    // The start-up's check that the wiring is whole up to `stage`: true when
    // every required hook of the program is set (at Stage::Engines, all but
    // linkHooks()); otherwise it writes the names of those that are not to
    // standard error and answers false (the start-up then stops).
    static bool hooksComplete(Stage stage = Stage::Links);
};
