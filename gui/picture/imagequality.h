#pragma once
// Page 11: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class ImageQuality : public Page {
    Q_OBJECT
public:
    explicit ImageQuality(QWidget *parent = nullptr);

    void language_changed() override;
};

// The page while it exists.
extern ImageQuality *g_imagequality;
