#pragma once
// Page 4, the user modes: a scrolled grid of the sixteen slots (the current
// mode's tile marked green with a "Using" badge), the selected slot's name,
// LED size and picture line, a preview of its six windows and caption, and
// the two actions: Invoke makes the stored slot the live block and the
// current mode; Delete removes the slot's files and shows it empty.
#include "gui/page.h"

#include <QFont>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

class CustomMode : public Page {
    Q_OBJECT
public:
    explicit CustomMode(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;

    // The grid, the info lines and the preview of the selected slot.
    void init();
    void lcd_para_init();
    void image_para_init();
    static void color_fill(QLabel *label, char index);

    static QString tileStyle();
    static QString currentTileStyle();
    static QString selectedTileStyle();
    static QString actionStyle(bool highlighted);

public slots:
    void zuv_button_mode_clicked();
    void on_Button_use_clicked();
    void on_Button_delete_clicked();

private:
    void buildForm();
    void buildTile(QWidget *content, int slot, int currentMode);
    void focusAction(QPushButton *button);
    // The lines and the preview after the selected slot changed.
    void showSelected();

    QFrame *frame = nullptr;
    QPointer<QScrollArea> scroll;
    QPointer<QWidget> preview;
    QLabel *badge = nullptr;
    QFrame *tiles[16] = {};
    QPushButton *button_focus = nullptr;
    QFont font_;
};

// The page while it exists.
extern CustomMode *g_custommode;
