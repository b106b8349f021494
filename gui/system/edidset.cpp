#include "gui/system/edidset.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/picture/inputchoose.h"

#include <QMetaObject>

EDIDset *g_edidset = nullptr;

EDIDset::EDIDset(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("EDIDset"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

EDIDset::~EDIDset()
{
    if (g_edidset == this)
        g_edidset = nullptr;
}

void EDIDset::syncUpdate() {}

void EDIDset::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("EDID设置", "EDID Settings", "Настройки EDID", "Cài đặt EDID", "EDID設置"));
}

void EDIDset::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_edidset = nullptr;
    if (g_inputchoose) {
        g_inputchoose->language_changed();
        g_page_focus = PageId::InputChoose;
        g_inputchoose->initSource();
    }
}
