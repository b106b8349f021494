#pragma once
// Page 12: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include "gui/page.h"

class AdvancedOption : public Page {
    Q_OBJECT
public:
    explicit AdvancedOption(QWidget *parent = nullptr);

    void language_changed() override;
    void update_agelog();
    bool rcv_self_recovery_ornot();
    int agelogUpdates() const { return m_agelogUpdates; }

signals:
    void sig_qround_bar_update(int percent);

private:
    int m_agelogUpdates = 0;
};
