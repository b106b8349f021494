#include "gui/mapping/test_chart.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/system/option.h"

#include <QMetaObject>

test_chart *g_test_chart = nullptr;

test_chart::test_chart(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("test_chart"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

test_chart::~test_chart()
{
    if (g_test_chart == this)
        g_test_chart = nullptr;
}

void test_chart::syncUpdate() {}

void test_chart::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("测试图", "Test chart", "Тестовая таблица", "Biểu đồ", "測試圖"));
}

void test_chart::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_test_chart = nullptr;
    if (g_option)
        g_option->language_changed();
    g_page_focus = PageId::Option;
}
