#pragma once
// Page 5, the settings menu: eight image buttons, each opening a setup or
// system page over the menu, and Back to the main menu. The window-layout
// page may sit behind an access-code prompt on the menu's own keypad, which
// shows one '*' per digit; the codes are checked against their hashes in the
// settings (AccessCode), never kept in clear.
#include "gui/page.h"

class NumberKeyboard;

namespace Ui {
class Option;
}

class Option : public Page {
    Q_OBJECT
public:
    explicit Option(QWidget *parent = nullptr);
    ~Option() override;

    void language_changed() override;
    NumberKeyboard *keypad() const { return m_keypad; }

    // Files of "/mnt/usb1/" ending in "jxfile" (nothing calls it).
    static int get_file_list_usbpath();

public slots:
    void on_output_set_clicked();
    void on_input_cut_clicked();
    void on_image_layout_clicked();
    void on_link_set_clicked();
    void on_image_quality_clicked();
    void on_AdvanceButton_clicked();
    void on_test_chart_clicked();
    void on_smart_mapping_clicked();
    // The keypad's OK: the access-code check.
    void confirmString(QString text);

protected:
    // The access-code prompt goes with the menu (Back, the idle time-out).
    void hideEvent(QHideEvent *event) override;

private:
    void openImageLayout();

    Ui::Option *ui;
    NumberKeyboard *m_keypad = nullptr;
};

extern Option *g_option;
