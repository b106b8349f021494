#include "gui/mapping/smartmapping.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/QRoundProgressBar.h"

#include <QMetaObject>

SmartMapping *g_smartmapping = nullptr;

SmartMapping::SmartMapping(QWidget *parent) : Page(PageId::SmartMapping, g_smartmapping, this, parent)
{
    PageFrame::setup(this, QStringLiteral("SmartMapping"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void SmartMapping::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("智能走线", "Smart mapping", "Умная разводка", "Ánh xạ", "智能走線"));
}

bool SmartMapping::backAllowed() const { return !g_qround_bar; }
