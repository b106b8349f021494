#pragma once
// Page 8, the custom EDID: per input the resolution and refresh rate it
// advertises (the EDID triple of the parameter block). The operator picks an
// input, opens its summary, types the width and height on the keypad and
// toggles the rate between 30 and 60; Save stores the triple, and the engines
// build and write the input's EDID from it. Width and height are 1..32767: a
// value outside is refused and nothing is stored.
#include "gui/page.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;

namespace Ui {
class EDIDset;
}

class EDIDset : public Page {
    Q_OBJECT
public:
    explicit EDIDset(QWidget *parent = nullptr);
    ~EDIDset() override;

    void language_changed() override;
    void syncUpdate(int event) override;

    void input_init();
    void source_init();

    uint8_t currentInput() const { return current_input; }
    uint16_t editRate() const { return edit_rate; }

    static constexpr uint16_t kMaxValue = 32767;

public slots:
    void zuv_button_input_clicked();
    void zuv_button_source_clicked();
    void zuv_button_ok_clicked();
    void zuv_button_cancel_clicked();
    void zuv_button_delete_clicked();
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);
    void on_Button_left_clicked();
    void on_Button_right_clicked();

private:
    void closeEditBox();
    void toggleRate();

    Ui::EDIDset *ui;
    QFrame *mark_frame = nullptr;
    QPointer<QFrame> source_frame;
    QString input_name = QStringLiteral("HDMI1");
    QFont font_;
    uint8_t current_input = 2;
    uint16_t edit_rate = 60;
    QPushButton *button_cancel = nullptr;
    QPushButton *button_ok = nullptr;
    QPushButton *button_delete = nullptr;
};

// The page while it exists.
extern EDIDset *g_edidset;
