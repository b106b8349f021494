#pragma once
// Page 24: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class SmartMapping : public QDialog {
    Q_OBJECT
public:
    explicit SmartMapping(QWidget *parent = nullptr);
    ~SmartMapping() override;

    void syncUpdate();
    void language_changed();

signals:
    void sig_qround_bar_update(int percent);

public:

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern SmartMapping *g_smartmapping;
