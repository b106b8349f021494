#include "gui/system/advancedoption.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

AdvancedOption::AdvancedOption(QWidget *parent) : Page(PageId::AdvancedOption, g_advancedoption, this, parent)
{
    PageFrame::setup(this, QStringLiteral("AdvancedOption"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void AdvancedOption::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("高级设置", "Advanced", "Дополнительно", "Nâng cao", "高級設置"));
}

void AdvancedOption::update_agelog() { ++m_agelogUpdates; }
bool AdvancedOption::rcv_self_recovery_ornot() { return false; }
