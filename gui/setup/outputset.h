#pragma once
// Page 6: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class OutputSet : public QDialog {
    Q_OBJECT
public:
    explicit OutputSet(QWidget *parent = nullptr);
    ~OutputSet() override;

    void syncUpdate();
    void language_changed();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern OutputSet *g_outputset;
