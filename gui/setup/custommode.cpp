#include "gui/setup/custommode.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

CustomMode *g_custommode = nullptr;

CustomMode::CustomMode(QWidget *parent) : Page(PageId::CustomMode, g_custommode, this, parent)
{
    PageFrame::setup(this, QStringLiteral("CustomMode"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void CustomMode::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("用户模式", "User mode", "Режимы", "Chế độ", "用戶模式"));
}
