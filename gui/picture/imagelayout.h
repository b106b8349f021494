#pragma once
// Page 9: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class ImageLayout : public Page {
    Q_OBJECT
public:
    explicit ImageLayout(QWidget *parent = nullptr);

    void language_changed() override;
    // Back from the source page lands here.
    void returnedFrom(PageId::Value page) override;
    void image_para_update();
    void image_init();
};

// The page while it exists.
extern ImageLayout *g_imagelayout;
