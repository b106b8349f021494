#pragma once
// How pages are run, opened and left (the page pattern itself: gui/page.h).
//  - opening: the opener checks its own guard and closes its pop-ups, then
//    PageFrame::open creates the page with no parent, stores it in the page's
//    global pointer, remembers the opener as the page Back returns to, puts
//    the page's id in g_page_focus and runs it; the opener does nothing after
//    open() returns;
//  - Back: PageFrame::back closes the page (deleted on close), clears its
//    global pointer and returns to its opener: the opener's returnedFrom()
//    (the main menu's language_changed()) and the opener's id in
//    g_page_focus.
//
// The common frame of a page built in code: 800x480, the dark background,
// the title label "label_title" and the Back button "Button_back" at 11,11,
// 50x50 with the back arrow at 32x32 (connected by name, like a form's
// buttons).
#include "core/page_id.h"

#include <QString>

class Page;
class QDialog;

class PageFrame {
public:
    static void setup(QDialog *page, const QString &objectName);
    static void setTitle(QDialog *page, const QString &title);

    // Creates a page of class P over `opener` and opens it; the page.
    template <typename P>
    static P *open(P *&global, PageId::Value opener)
    {
        P *page = new P(nullptr);
        global = page;
        openOver(page, opener);
        return page;
    }
    // Opens `page` (already stored in its global pointer) over `opener`.
    static void openOver(Page *page, PageId::Value opener);
    // Back of `page`: closes it and returns to the page it was opened from.
    static void back(Page *page);

    // Runs a window modally over the one that opened it: exec() on the
    // device; with setNonBlocking(true) (tests, renderings) the window is
    // shown application-modal and the call returns at once.
    static void run(QDialog *page);
    static void setNonBlocking(bool on);
};
