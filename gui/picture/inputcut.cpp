#include "gui/picture/inputcut.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

InputCut *g_inputcut = nullptr;

InputCut::InputCut(QWidget *parent) : Page(PageId::InputCut, g_inputcut, this, parent)
{
    PageFrame::setup(this, QStringLiteral("InputCut"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void InputCut::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("输入截取", "Input intercept", "Обрезка входа", "Cắt đầu vào", "輸入截取"));
}
