#include "gui/setup/outputset.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/system/option.h"

#include <QMetaObject>

OutputSet *g_outputset = nullptr;

OutputSet::OutputSet(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("OutputSet"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

OutputSet::~OutputSet()
{
    if (g_outputset == this)
        g_outputset = nullptr;
}

void OutputSet::syncUpdate() {}

void OutputSet::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("输出设置", "Output", "Выход", "Đầu ra", "輸出設置"));
}

void OutputSet::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_outputset = nullptr;
    if (g_option)
        g_option->language_changed();
    g_page_focus = PageId::Option;
}
