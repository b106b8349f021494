#include "gui/picture/imagelayout.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

ImageLayout *g_imagelayout = nullptr;

ImageLayout::ImageLayout(QWidget *parent) : Page(PageId::ImageLayout, g_imagelayout, this, parent)
{
    PageFrame::setup(this, QStringLiteral("ImageLayout"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void ImageLayout::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("画面布局", "Screen layout", "Макет экрана", "Bố cục", "畫面佈局"));
}

void ImageLayout::returnedFrom(PageId::Value)
{
    language_changed();
    image_para_update();
    image_init();
}

void ImageLayout::image_para_update() {}
void ImageLayout::image_init() {}
