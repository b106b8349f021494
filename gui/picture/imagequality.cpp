#include "gui/picture/imagequality.h"

#include "core/global.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"

#include <QMetaObject>

ImageQuality *g_imagequality = nullptr;

ImageQuality::ImageQuality(QWidget *parent) : Page(PageId::ImageQuality, g_imagequality, this, parent)
{
    PageFrame::setup(this, QStringLiteral("ImageQuality"));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void ImageQuality::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("画质调节", "Picture quality", "Качество", "Chất lượng", "畫質調節"));
}
