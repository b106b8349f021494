#include "gui/setup/linkoption.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/system/option.h"

#include <QMetaObject>

LinkOption *g_linkoption = nullptr;

LinkOption::LinkOption(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("LinkOption"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

LinkOption::~LinkOption()
{
    if (g_linkoption == this)
        g_linkoption = nullptr;
}

void LinkOption::syncUpdate() {}

void LinkOption::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("通信设置", "Communication", "Связь", "Kết nối", "通信設置"));
}

void LinkOption::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_linkoption = nullptr;
    if (g_option)
        g_option->language_changed();
    g_page_focus = PageId::Option;
}
