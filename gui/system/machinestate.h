#pragma once
// Page 2: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class MachineState : public QDialog {
    Q_OBJECT
public:
    explicit MachineState(QWidget *parent = nullptr);
    ~MachineState() override;

    void syncUpdate();
    void language_changed();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern MachineState *g_machinestate;
