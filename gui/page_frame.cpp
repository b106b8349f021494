#include "gui/page_frame.h"

#include "gui/gui_language.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

void PageFrame::setup(QDialog *page, const QString &objectName)
{
    page->setObjectName(objectName);
    page->setWindowTitle(QStringLiteral("Dialog"));
    page->resize(800, 480);
    page->setStyleSheet(QStringLiteral("background-color: rgb(16, 16, 28);"));
    QPushButton *back = new QPushButton(page);
    back->setObjectName(QStringLiteral("Button_back"));
    back->setGeometry(20, 15, 63, 45);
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

void PageFrame::setNonBlocking(bool on) { g_nonBlocking = on; }

bool PageFrame::nonBlocking() { return g_nonBlocking; }
