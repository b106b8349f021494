#pragma once
// Page 16: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class test_chart : public Page {
    Q_OBJECT
public:
    explicit test_chart(QWidget *parent = nullptr);

    void language_changed() override;
};

// The page while it exists.
extern test_chart *g_test_chart;
