#pragma once
// Page 3: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class InputChoose : public QDialog {
    Q_OBJECT
public:
    explicit InputChoose(QWidget *parent = nullptr);
    ~InputChoose() override;

    void syncUpdate();
    void language_changed();
    void syncUpdate(int event);
    void initSource();
    void crop_source_num_update();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern InputChoose *g_inputchoose;
