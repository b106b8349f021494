#include "gui/system/machinestate.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/mainwindow.h"

#include <QMetaObject>

MachineState *g_machinestate = nullptr;

MachineState::MachineState(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("MachineState"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

MachineState::~MachineState()
{
    if (g_machinestate == this)
        g_machinestate = nullptr;
}

void MachineState::syncUpdate() {}

void MachineState::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("设备状态", "Machine state", "Состояние", "Trạng thái", "設備狀態"));
}

void MachineState::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_machinestate = nullptr;
    if (g_mainwindow)
        g_mainwindow->language_changed();
    g_page_focus = PageId::MainWindow;
}
