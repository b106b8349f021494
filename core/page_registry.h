#pragma once
// What the refresh dispatcher and the USB watcher reach in the GUI, registered
// by the GUI at start-up (core sits below gui and cannot name its classes).
// Every entry may be absent (a page not built or closed): calls through an
// absent entry do nothing. Registration and calls happen on the GUI thread;
// the table is locked anyway, and an entry is called outside the lock so it
// may re-register.
//
//   PageRegistry::setRefresh(3, [](int code) { if (g_inputchoose) g_inputchoose->syncUpdate(code); });
//   PageRegistry::setNotice([](int kind) { g_tip->tip_create(kind); });
//   PageRegistry::setTakePendingNotice([] { return g_mainwindow->takePendingNotice(); });
//   PageRegistry::setOptionBack([] { if (g_option) g_option->on_Button_back_clicked(); });
#include <functional>

class PageRegistry {
public:
    using Refresh = std::function<void(int code)>;

    // Page ids as in g_page_focus (PageId). The refresh gets the event code;
    // pages that take none ignore it.
    static void setRefresh(int pageId, Refresh refresh);
    static void clearRefresh(int pageId);
    static bool hasRefresh(int pageId);
    // Calls the page's refresh; false when none is registered.
    static bool refresh(int pageId, int code);

    // TIP::tip_create(kind).
    static void setNotice(std::function<void(int kind)> notice);
    static void notice(int kind);

    // Reads and clears the main window's pending-notice flag.
    static void setTakePendingNotice(std::function<bool()> take);
    static bool takePendingNotice();

    // Option::on_Button_back_clicked().
    static void setOptionBack(std::function<void()> back);
    static void optionBack();

    // Drops every entry (tests).
    static void clear();
};
