#pragma once
// Page 5: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class Option : public QDialog {
    Q_OBJECT
public:
    explicit Option(QWidget *parent = nullptr);
    ~Option() override;

    void syncUpdate();
    void language_changed();

public slots:
    void on_Button_back_clicked();
};
