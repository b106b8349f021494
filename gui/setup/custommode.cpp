#include "gui/setup/custommode.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/mainwindow.h"

#include <QMetaObject>

CustomMode *g_custommode = nullptr;

CustomMode::CustomMode(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("CustomMode"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

CustomMode::~CustomMode()
{
    if (g_custommode == this)
        g_custommode = nullptr;
}

void CustomMode::syncUpdate() {}

void CustomMode::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("用户模式", "User mode", "Режимы", "Chế độ", "用戶模式"));
}

void CustomMode::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_custommode = nullptr;
    if (g_mainwindow)
        g_mainwindow->language_changed();
    g_page_focus = PageId::MainWindow;
}
