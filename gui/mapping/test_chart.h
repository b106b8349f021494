#pragma once
// Page 16: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class test_chart : public QDialog {
    Q_OBJECT
public:
    explicit test_chart(QWidget *parent = nullptr);
    ~test_chart() override;

    void syncUpdate();
    void language_changed();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern test_chart *g_test_chart;
