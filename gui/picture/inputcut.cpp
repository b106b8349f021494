#include "gui/picture/inputcut.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/picture/inputchoose.h"
#include "gui/system/option.h"

#include <QMetaObject>

InputCut *g_inputcut = nullptr;

InputCut::InputCut(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("InputCut"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

InputCut::~InputCut()
{
    if (g_inputcut == this)
        g_inputcut = nullptr;
}

void InputCut::syncUpdate() {}

void InputCut::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("输入截取", "Input intercept", "Обрезка входа", "Cắt đầu vào", "輸入截取"));
}

void InputCut::syncUpdate(int) { syncUpdate(); }
void InputCut::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_inputcut = nullptr;
    if (g_inputchoose) {
        g_inputchoose->language_changed();
        g_page_focus = PageId::InputChoose;
        g_inputchoose->initSource();
        g_inputchoose->crop_source_num_update();
    } else {
        if (g_option)
            g_option->language_changed();
        g_page_focus = PageId::Option;
    }
}
