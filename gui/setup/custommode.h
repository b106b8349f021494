#pragma once
// Page 4: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class CustomMode : public Page {
    Q_OBJECT
public:
    explicit CustomMode(QWidget *parent = nullptr);

    void language_changed() override;
};

// The page while it exists.
extern CustomMode *g_custommode;
