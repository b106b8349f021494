#include "gui/setup/linkoption.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

LinkOption *g_linkoption = nullptr;

LinkOption::LinkOption(QWidget *parent) : Page(PageId::LinkOption, g_linkoption, this, parent)
{
    PageFrame::setup(this, QStringLiteral("LinkOption"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void LinkOption::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("通信设置", "Communication", "Связь", "Kết nối", "通信設置"));
}
