#include "gui/picture/inputchoose.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

InputChoose *g_inputchoose = nullptr;

InputChoose::InputChoose(QWidget *parent) : Page(PageId::InputChoose, g_inputchoose, this, parent)
{
    PageFrame::setup(this, QStringLiteral("InputChoose"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void InputChoose::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("信号源", "Input source", "Источник сигнала", "Nguồn tín hiệu", "信號源"));
}

void InputChoose::returnedFrom(PageId::Value page)
{
    language_changed();
    initSource();
    if (page == PageId::InputCut)
        crop_source_num_update();
}

void InputChoose::initSource() {}
void InputChoose::crop_source_num_update() {}
