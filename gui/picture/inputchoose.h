#pragma once
// Page 3: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class InputChoose : public Page {
    Q_OBJECT
public:
    explicit InputChoose(QWidget *parent = nullptr);

    void language_changed() override;
    // Back from the crop page (and the EDID page) lands here.
    void returnedFrom(PageId::Value page) override;
    void initSource();
    void crop_source_num_update();
};

// The page while it exists.
extern InputChoose *g_inputchoose;
