#pragma once
// Page 12: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class AdvancedOption : public QDialog {
    Q_OBJECT
public:
    explicit AdvancedOption(QWidget *parent = nullptr);
    ~AdvancedOption() override;

    void syncUpdate();
    void language_changed();
    void update_agelog();
    bool rcv_self_recovery_ornot();
    int agelogUpdates() const { return m_agelogUpdates; }

signals:
    void sig_qround_bar_update(int percent);

private:
    int m_agelogUpdates = 0;

public:

public slots:
    void on_Button_back_clicked();
};
