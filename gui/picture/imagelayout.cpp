#include "gui/picture/imagelayout.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/system/option.h"

#include <QMetaObject>

ImageLayout *g_imagelayout = nullptr;

ImageLayout::ImageLayout(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("ImageLayout"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

ImageLayout::~ImageLayout()
{
    if (g_imagelayout == this)
        g_imagelayout = nullptr;
}

void ImageLayout::syncUpdate() {}

void ImageLayout::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("画面布局", "Screen layout", "Макет экрана", "Bố cục", "畫面佈局"));
}

void ImageLayout::image_para_update() {}
void ImageLayout::image_init() {}
void ImageLayout::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_imagelayout = nullptr;
    if (g_option)
        g_option->language_changed();
    g_page_focus = PageId::Option;
}
