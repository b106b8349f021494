#pragma once
// Page 4: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class CustomMode : public QDialog {
    Q_OBJECT
public:
    explicit CustomMode(QWidget *parent = nullptr);
    ~CustomMode() override;

    void syncUpdate();
    void language_changed();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern CustomMode *g_custommode;
