#include "gui/system/edidset.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

EDIDset *g_edidset = nullptr;

EDIDset::EDIDset(QWidget *parent) : Page(PageId::EDIDset, g_edidset, this, parent)
{
    PageFrame::setup(this, QStringLiteral("EDIDset"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void EDIDset::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("EDID设置", "EDID Settings", "Настройки EDID", "Cài đặt EDID", "EDID設置"));
}
