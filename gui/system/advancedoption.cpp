#include "gui/system/advancedoption.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/system/option.h"

#include <QMetaObject>

AdvancedOption::AdvancedOption(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("AdvancedOption"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

AdvancedOption::~AdvancedOption()
{
    if (g_advancedoption == this)
        g_advancedoption = nullptr;
}

void AdvancedOption::syncUpdate() {}

void AdvancedOption::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("高级设置", "Advanced", "Дополнительно", "Nâng cao", "高級設置"));
}

void AdvancedOption::update_agelog() { ++m_agelogUpdates; }
bool AdvancedOption::rcv_self_recovery_ornot() { return false; }
void AdvancedOption::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_advancedoption = nullptr;
    if (g_option)
        g_option->language_changed();
    g_page_focus = PageId::Option;
}
