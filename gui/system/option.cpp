#include "gui/system/option.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/mainwindow.h"

#include <QMetaObject>

Option::Option(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("Option"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

Option::~Option()
{
    if (g_option == this)
        g_option = nullptr;
}

void Option::syncUpdate() {}

void Option::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("设置", "Settings", "Настройки", "Cài đặt", "設置"));
}

void Option::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_option = nullptr;
    if (g_mainwindow)
        g_mainwindow->language_changed();
    g_page_focus = PageId::MainWindow;
}
