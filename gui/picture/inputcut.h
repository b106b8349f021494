#pragma once
// Page 7: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class InputCut : public QDialog {
    Q_OBJECT
public:
    explicit InputCut(QWidget *parent = nullptr);
    ~InputCut() override;

    void syncUpdate();
    void language_changed();
    void syncUpdate(int event);

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern InputCut *g_inputcut;
