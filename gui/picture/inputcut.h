#pragma once
// Page 7: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class InputCut : public Page {
    Q_OBJECT
public:
    explicit InputCut(QWidget *parent = nullptr);

    void language_changed() override;
};

// The page while it exists.
extern InputCut *g_inputcut;
