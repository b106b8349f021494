#pragma once
// Page 8: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class EDIDset : public QDialog {
    Q_OBJECT
public:
    explicit EDIDset(QWidget *parent = nullptr);
    ~EDIDset() override;

    void syncUpdate();
    void language_changed();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern EDIDset *g_edidset;
