#pragma once
// The page pattern, as every page follows it:
//  - constructor with a null parent: the form's setupUi (or setup() below for
//    a page built in code), its own set-up, language_changed() last; it
//    writes nothing to the parameter block;
//  - opening: the opener checks its own guard, closes its pop-ups, creates the
//    page, stores it in the page's global pointer, sets g_page_focus to the
//    page's id and calls run(); it does nothing after run() returns;
//  - language_changed(): texts by GuiLanguage::text, images by
//    GuiLanguage::png(name, localized);
//  - syncUpdate(): called for the page in front (GuiPages registers it with
//    the refresh dispatcher); compares ram_para with ram_para_shadow;
//  - writes: GuiHandoff::write (never waits for para_mutex); reads of what
//    the page writes: GuiHandoff::view() (shows the writes still waiting);
//  - on_Button_back_clicked(): WA_DeleteOnClose, close(), global pointer :=
//    null, language_changed() of the page below, g_page_focus := its id.
//
// The common frame of a page built in code: 800x480, the dark background,
// the title label "label_title" and the Back button "Button_back" (connected
// by name, like a form's buttons).
#include <QString>

class QDialog;
class QLabel;
class QPushButton;

class PageFrame {
public:
    static void setup(QDialog *page, const QString &objectName);
    static void setTitle(QDialog *page, const QString &title);
    // Runs an opened page modally over the page that opened it: exec() on
    // the device; with setNonBlocking(true) (tests, renderings) the page is
    // shown application-modal and the call returns at once.
    static void run(QDialog *page);
    static void setNonBlocking(bool on);
    static bool nonBlocking();
};
