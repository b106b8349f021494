#pragma once
// Page 6: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class OutputSet : public Page {
    Q_OBJECT
public:
    explicit OutputSet(QWidget *parent = nullptr);

    void language_changed() override;
};

// The page while it exists.
extern OutputSet *g_outputset;
