#pragma once
// Page 10: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class LinkOption : public QDialog {
    Q_OBJECT
public:
    explicit LinkOption(QWidget *parent = nullptr);
    ~LinkOption() override;

    void syncUpdate();
    void language_changed();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern LinkOption *g_linkoption;
