#pragma once
// Page 3, the source choice: the windows that are on (a strip of tiles), the
// six inputs with their signal and list counts, and the list of the input
// being looked at (the input itself, then its crops in ascending crop number,
// six a page) with the selected window's source marked. A window whose source
// names no input chooses no input and marks nothing. Touching an item
// makes it the selected window's source. A menu button shows two buttons that
// open the crop page and the EDID page.
#include "gui/page.h"

#include <QPointer>
#include <QString>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;

namespace Ui {
class InputChoose;
}

class InputChoose : public Page {
    Q_OBJECT
public:
    explicit InputChoose(QWidget *parent = nullptr);
    ~InputChoose() override;

    void language_changed() override;
    void syncUpdate(int event) override;
    // Back from the crop page (and the EDID page) lands here.
    void returnedFrom(PageId::Value page) override;

    void initMenu();
    void TextCreate(int window);
    void image_select();
    void input_source_changed(int window);
    void initSource();
    void source_name_update();
    void source_check_update();
    void crop_source_num_update();

    uint8_t winIndex() const { return win_index; }
    uint8_t sourceIndex() const { return source_index; }
    uint8_t pageIndex() const { return page_index; }

public slots:
    void on_Button_HDMI1_clicked();
    void on_Button_HDMI2_clicked();
    void on_Button_HDMI3_clicked();
    void on_Button_HDMI4_clicked();
    void on_Button_DVI_clicked();
    void on_Button_EXT_clicked();
    void zuv_source_button_clicked();
    void zuv_image_button_clicked();
    void zuv_Button_menu_clicked();
    void zuv_Button_previous_clicked();
    void zuv_Button_next_clicked();
    void zuv_button_inputcut_clicked();
    void zuv_button_EDID_clicked();

private:
    void chooseInput(int input);
    // initSource while a list is shown (none until an input is chosen).
    void refreshList();

    Ui::InputChoose *ui;
    QPushButton *button_inputcut = nullptr;
    QPushButton *button_edid = nullptr;
    QPointer<QFrame> menu_frame;
    QFrame *select_frame = nullptr;
    QLabel *win_label[6] = {};
    uint8_t win_index = 0;
    uint8_t source_index = 0;
    uint8_t page_index = 0;
    uint8_t page_last = 0;
    QPointer<QFrame> list_frame;
    QString source_name;
    QString crop_name;
};

// The page while it exists.
extern InputChoose *g_inputchoose;
