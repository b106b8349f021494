#pragma once
// Page 24: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class SmartMapping : public Page {
    Q_OBJECT
public:
    explicit SmartMapping(QWidget *parent = nullptr);

    void language_changed() override;

signals:
    void sig_qround_bar_update(int percent);

protected:
    // Not while a progress ring is up.
    bool backAllowed() const override;
};

// The page while it exists.
extern SmartMapping *g_smartmapping;
