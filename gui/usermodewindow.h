#pragma once
// The user-mode window of the main menu: the load window or the save window
// with the sixteen slot tiles (number badge, picture, in-use mark, and a flat
// button named "0" to "15" over each), the title `mode_title` and, in the
// save window only, the only-empty box `mode_blank_box` and the overwrite
// warning (`mode_warn_icon`, `mode_warn_text`). The form holds the title, the
// box and the warning in the 12-point font of the window (mode_font); the
// tiles are built in code.
//
// The window is never updated: the main menu (MainWindow::mode_init) builds
// a new one for every open, slot touch and filter change, and reacts to its
// buttons itself.
#include <QWidget>
#include <cstdint>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace Ui {
class UserModeWindow;
}

// The tiles of the window last built (index = slot).
extern QFrame *g_mode[16];
// The slot last touched (shared with the user-mode page).
extern uint8_t g_mode_select;
// 1 while the save window shows only the empty slots.
extern uint8_t g_mode_blank_check;

class UserModeWindow : public QWidget {
    Q_OBJECT
public:
    // Built hidden, from the slots and the current mode as the GUI's copy of
    // the block shows them. `save`: the save window's box and warning;
    // `onlyEmpty`: saved slots hidden and empty ones closed up in slot order.
    UserModeWindow(QWidget *parent, bool save, bool onlyEmpty);
    ~UserModeWindow() override;

    // Geometry and title of the load or save window, then shown on top.
    void open(bool save);

    // The slot buttons, slot 0 first.
    const QList<QPushButton *> &slotButtons() const { return m_buttons; }

    // A tile's style: saved, empty, or selected (the slot last touched).
    static QString tileStyle(bool saved);
    static QString selectedTileStyle();

    QLabel *mode_title;
    QCheckBox *mode_blank_box;  // null in the load window
    QLabel *mode_warn_icon;     // null in the load window
    QLabel *mode_warn_text;     // null in the load window

private:
    void buildTiles(bool onlyEmpty);
    void dropSaveParts();

    Ui::UserModeWindow *ui;
    QList<QPushButton *> m_buttons;
};
