#include "gui/mapping/test_chart.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

test_chart *g_test_chart = nullptr;

test_chart::test_chart(QWidget *parent) : Page(PageId::test_chart, g_test_chart, this, parent)
{
    PageFrame::setup(this, QStringLiteral("test_chart"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void test_chart::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("测试图", "Test chart", "Тестовая таблица", "Biểu đồ", "測試圖"));
}
