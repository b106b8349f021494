/*
 * Builds the frame of pages made in code and moves between pages. openOver records the opener and
 * the focus id before running the page; back closes the page, unregisters it and hands the focus
 * back to its opener.
 */
#include "gui/page_frame.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/mainwindow.h"
#include "gui/page.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

void PageFrame::setup(QDialog *page, const QString &objectName)
{
    page->setObjectName(objectName);
    page->setWindowTitle(QStringLiteral("Dialog"));
    page->resize(800, 480);
    page->setStyleSheet(QStringLiteral("background-color: rgb(16, 16, 28);"));
    // Named Button_back so that connectSlotsByName ties it to Page::on_Button_back_clicked.
    QPushButton *back = new QPushButton(page);
    back->setObjectName(QStringLiteral("Button_back"));
    back->setGeometry(11, 11, 50, 50);
    back->setFocusPolicy(Qt::NoFocus);
    back->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    GuiLanguage::setIcon(back, GuiLanguage::png(QStringLiteral("back")), QSize(32, 32));
    QLabel *title = new QLabel(page);
    title->setObjectName(QStringLiteral("label_title"));
    title->setGeometry(200, 15, 400, 42);
    title->setAlignment(Qt::AlignCenter);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);font: 24px"));
}

void PageFrame::setTitle(QDialog *page, const QString &title)
{
    if (QLabel *l = page->findChild<QLabel *>(QStringLiteral("label_title")))
        l->setText(title);
}

namespace {
// False on the device, where run blocks in exec().
bool g_nonBlocking = false;
}

void PageFrame::run(QDialog *page)
{
    // Like every window of the LCD: no frame, placed at 0,0 when shown.
    page->setWindowFlag(Qt::FramelessWindowHint);
    if (g_nonBlocking) {
        page->setWindowModality(Qt::ApplicationModal);
        page->show();
        return;
    }
    page->exec();
}

void PageFrame::openOver(Page *page, PageId::Value opener)
{
    page->m_opener = opener;
    // Set before run, because exec() returns only when the page closes.
    g_page_focus = page->pageId();
    run(page);
}

void PageFrame::back(Page *page)
{
    // With WA_DeleteOnClose, close() schedules the deletion through deleteLater, so the page can
    // still be read below.
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->close();
    // release() runs again in the destructor. It clears only the entries that still name this
    // page.
    page->release();
    const PageId::Value opener = page->opener();
    if (opener == PageId::MainWindow) {
        if (g_mainwindow)
            g_mainwindow->language_changed();
    } else if (Page *below = Page::find(opener)) {
        below->returnedFrom(page->pageId());
    }
    g_page_focus = opener;
}

void PageFrame::setNonBlocking(bool on) { g_nonBlocking = on; }
