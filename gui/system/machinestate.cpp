#include "gui/system/machinestate.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

MachineState *g_machinestate = nullptr;

MachineState::MachineState(QWidget *parent) : Page(PageId::MachineState, g_machinestate, this, parent)
{
    PageFrame::setup(this, QStringLiteral("MachineState"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void MachineState::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("设备状态", "Machine state", "Состояние", "Trạng thái", "設備狀態"));
}
