#include "gui/setup/outputset.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

OutputSet *g_outputset = nullptr;

OutputSet::OutputSet(QWidget *parent) : Page(PageId::OutputSet, g_outputset, this, parent)
{
    PageFrame::setup(this, QStringLiteral("OutputSet"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void OutputSet::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("输出设置", "Output", "Выход", "Đầu ra", "輸出設置"));
}
