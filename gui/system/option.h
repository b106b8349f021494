#pragma once
// Page 5: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class Option : public Page {
    Q_OBJECT
public:
    explicit Option(QWidget *parent = nullptr);

    void language_changed() override;
};
