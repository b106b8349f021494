#include "gui/picture/imagequality.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/system/option.h"

#include <QMetaObject>

ImageQuality *g_imagequality = nullptr;

ImageQuality::ImageQuality(QWidget *parent) : QDialog(parent)
{
    PageFrame::setup(this, QStringLiteral("ImageQuality"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

ImageQuality::~ImageQuality()
{
    if (g_imagequality == this)
        g_imagequality = nullptr;
}

void ImageQuality::syncUpdate() {}

void ImageQuality::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("画质调节", "Picture quality", "Качество", "Chất lượng", "畫質調節"));
}

void ImageQuality::on_Button_back_clicked()
{
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    g_imagequality = nullptr;
    if (g_option)
        g_option->language_changed();
    g_page_focus = PageId::Option;
}
