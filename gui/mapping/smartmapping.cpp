#include "gui/mapping/smartmapping.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/system/option.h"
#include "gui/QRoundProgressBar.h"

#include <QMetaObject>

SmartMapping *g_smartmapping = nullptr;

SmartMapping::SmartMapping(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("SmartMapping"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

SmartMapping::~SmartMapping()
{
    if (g_smartmapping == this)
        g_smartmapping = nullptr;
}

void SmartMapping::syncUpdate() {}

void SmartMapping::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("智能走线", "Smart mapping", "Умная разводка", "Ánh xạ", "智能走線"));
}

void SmartMapping::on_Button_back_clicked()
{
    if (g_qround_bar)
        return;
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_smartmapping = nullptr;
    if (g_option)
        g_option->language_changed();
    g_page_focus = PageId::Option;
}
