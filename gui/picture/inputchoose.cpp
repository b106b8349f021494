#include "gui/picture/inputchoose.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/picture/imagelayout.h"
#include "gui/mainwindow.h"

#include <QMetaObject>

InputChoose *g_inputchoose = nullptr;

InputChoose::InputChoose(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("InputChoose"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

InputChoose::~InputChoose()
{
    if (g_inputchoose == this)
        g_inputchoose = nullptr;
}

void InputChoose::syncUpdate() {}

void InputChoose::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("信号源", "Input source", "Источник сигнала", "Nguồn tín hiệu", "信號源"));
}

void InputChoose::syncUpdate(int) { syncUpdate(); }
void InputChoose::initSource() {}
void InputChoose::crop_source_num_update() {}
void InputChoose::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_inputchoose = nullptr;
    if (g_imagelayout) {
        g_imagelayout->language_changed();
        g_imagelayout->image_para_update();
        g_imagelayout->image_init();
        g_page_focus = PageId::ImageLayout;
    } else {
        if (g_mainwindow)
        g_mainwindow->language_changed();
        g_page_focus = PageId::MainWindow;
    }
}
