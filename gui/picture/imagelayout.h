#pragma once
// Page 9, the window layout: for one of the six output windows at a time, on
// or off, its source (chosen on the source page), its rectangle X, Y, W, H on
// the LED canvas (typed on the keypad), its mirror mode and its
// point-to-point mode; a strip of six coloured tiles shows every window and
// chooses the one edited. Each change goes straight into the window's record
// through the hand-off. Window 1 always counts as on here.
//
// Typed values are unsigned 16-bit numbers; an entry of X or W whose X + W
// would reach past the canvas width (of Y or H whose Y + H would reach past
// its height) is refused and the field keeps its text. The other pair is not
// looked at, so a window left larger than a smaller canvas can be mended one
// field at a time.
// Opening or refreshing the page writes nothing.
#include "gui/page.h"

#include <QString>
#include <cstdint>

class My_lineEdit;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class ImageLayout : public Page {
    Q_OBJECT
public:
    explicit ImageLayout(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;
    // Back from the source page lands here.
    void returnedFrom(PageId::Value page) override;

    // (Re)builds the window strip.
    void image_init();
    // Shows the edited window's values.
    void image_para_update();
    // The tile text of `window`: its source's input name.
    void TextCreate(int window);
    // Lights mirror button mode + 1 (mode 0..3); other modes change nothing.
    void mirror_select(int mode);

    int curImage() const { return cur_image; }
    int curState() const { return cur_state; }

    // The point-to-point entry (0..3) the flags and mode words stand for, -1
    // for a mode word the combo has no entry for.
    static int p2pEntry(uint16_t flags, uint16_t mode);
    // The flags and mode words after choosing entry 0..3.
    static void p2pWords(int entry, uint16_t *flags, uint16_t *mode);
    // Whether one side fits: position + size at most the canvas's extent.
    static bool fitsAlong(uint16_t position, uint16_t size, uint16_t extent);
    // Whether a rectangle fits the canvas: x + w and y + h each at most the
    // canvas width and height.
    static bool fitsCanvas(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t canvasW, uint16_t canvasH);

public slots:
    void on_button_state_clicked();
    void on_mirror1_clicked();
    void on_mirror2_clicked();
    void on_mirror3_clicked();
    void on_mirror4_clicked();
    void on_comboBox_currentIndexChanged(int index);
    void on_Button_cancel_clicked();
    void on_Button_ok_clicked();
    void on_Button_source_select_clicked();
    void on_comboBox_P2P_currentIndexChanged(int index);
    void zuv_image_button_clicked();
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);

private:
    void buildForm();
    void showState(bool on);
    void chooseMirror(int mode);
    void moveFocus(QPushButton *pressed);
    // The four fields as unsigned numbers; false when one is not.
    bool readRectangle(uint16_t v[4]) const;
    void writeRectangle(const uint16_t v[4]);
    size_t record() const;

    uint8_t cur_state = 1;
    uint8_t cur_image = 0;
    QFrame *image_frame = nullptr;
    QFrame *select_frame = nullptr;
    QLabel *image_label[6] = {};
    QPushButton *focus_button = nullptr;
    QString show_text;

    QLabel *image_name = nullptr;
    QLabel *image_state = nullptr;
    QLabel *image_source = nullptr;
    My_lineEdit *lineEdit[4] = {};  // X, Y, W, H
    QPushButton *mirror[4] = {};
    QPushButton *button_state = nullptr;
    QPushButton *Button_cancel = nullptr;
    QPushButton *Button_ok = nullptr;
    QComboBox *comboBox = nullptr;
    QComboBox *comboBox_P2P = nullptr;
};

// The page while it exists.
extern ImageLayout *g_imagelayout;
