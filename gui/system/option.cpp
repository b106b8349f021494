#include "gui/system/option.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

Option::Option(QWidget *parent) : Page(PageId::Option, g_option, this, parent)
{
    PageFrame::setup(this, QStringLiteral("Option"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void Option::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("设置", "Settings", "Настройки", "Cài đặt", "設置"));
}
