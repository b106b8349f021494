#pragma once
// Page 9: stands in for the full page until it is built; it has the
// page's class, global pointer, refresh and language hooks and its Back.
#include <QDialog>

class ImageLayout : public QDialog {
    Q_OBJECT
public:
    explicit ImageLayout(QWidget *parent = nullptr);
    ~ImageLayout() override;

    void syncUpdate();
    void language_changed();
    void image_para_update();
    void image_init();

public slots:
    void on_Button_back_clicked();
};

// The page while it exists.
extern ImageLayout *g_imagelayout;
