#pragma once
// The common frame of a page: 800x480, the dark background, the title label
// "label_title" and the Back button "Button_back" (connected by name, like a
// form's buttons). Used by pages that build themselves in code.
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
