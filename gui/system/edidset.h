#pragma once
// Page 8: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class EDIDset : public Page {
    Q_OBJECT
public:
    explicit EDIDset(QWidget *parent = nullptr);

    void language_changed() override;
};

// The page while it exists.
extern EDIDset *g_edidset;
