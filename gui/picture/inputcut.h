#pragma once
// Page 7, the input crops: an input's list (the input itself and its crops in
// ascending crop number, six a page, each with its size), a form to add a
// crop with X, Y, W and H typed on the keypad, and to change or delete one.
// Typed values are 0..32767; anything else is refused and the field keeps its
// value. Add opens nothing while the crop table or the input has no room.
#include "gui/page.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <cstdint>

class QFrame;
class QPushButton;

namespace Ui {
class InputCut;
}

class InputCut : public Page {
    Q_OBJECT
public:
    explicit InputCut(QWidget *parent = nullptr);
    ~InputCut() override;

    void language_changed() override;
    void syncUpdate(int event) override;

    void input_init();
    void source_init();
    void crop_source_num_update();
    void para_changed_over();

    uint8_t sourceIndex() const { return source_index; }
    uint8_t pageIndex() const { return page_index; }
    uint8_t cropPos() const { return crop_pos; }
    uint8_t addMode() const { return add_mode; }

    // The largest value a crop field takes.
    static constexpr uint16_t kMaxValue = 32767;

public slots:
    void zuv_button_input_clicked();
    void zuv_button_source_clicked();
    void zuv_button_add_clicked();
    void zuv_Button_previous_clicked();
    void zuv_Button_next_clicked();
    void zuv_button_cancel_clicked();
    void zuv_button_ok_clicked();
    void zuv_button_delete_clicked();
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);

private:
    void setNameLine();
    void showForm(bool edit);
    void afterChange();

    Ui::InputCut *ui;
    QFrame *input_frame = nullptr;
    QPointer<QFrame> list_frame;
    QPushButton *button_add = nullptr;
    QString source_name = QStringLiteral("HDMI1");
    QString crop_name;
    QFont item_font;
    uint8_t page_index = 0;
    uint8_t page_last = 0;
    uint8_t source_index = 2;
    uint8_t crop_pos = 0;
    uint8_t add_mode = 0;
    QPushButton *button_cancel = nullptr;
    QPushButton *button_ok = nullptr;
    QPushButton *button_delete = nullptr;
};

// The page while it exists.
extern InputCut *g_inputcut;
