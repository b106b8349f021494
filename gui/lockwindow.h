#pragma once
// The status home screen (page 0): LED size, brightness, contrast, audio, the
// IP address and one tile per window with its source and signal. A release
// on the background or the tiles, or the menu button, leaves to the main menu.
// It changes nothing in the system.
#include <QDialog>
#include <cstdint>

class QFrame;
class QLabel;

namespace Ui {
class LockWindow;
}

class LockWindow : public QDialog {
    Q_OBJECT
public:
    explicit LockWindow(QWidget *parent = nullptr);
    ~LockWindow() override;

    void syncUpdate();
    void language_changed();
    void para_init();
    void image_init();
    void ip_changed();
    bool volume_check();

    // The page left in front under this screen when the idle handling covered
    // it (0: the main menu, as usual); leaving returns there. A PageId.
    void setReturnFocus(uint8_t pageId) { m_returnFocus = pageId; }
    QFrame *tileFrame() const { return tile_frame; }

    // The texts of a tile, for window i (0-5), as the screen shows them.
    static QString inputName(int input);

public slots:
    void on_main_Button_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leave();
    void setVolumeIcon(bool on);

    Ui::LockWindow *ui;
    QFrame *tile_frame = nullptr;
    QLabel *tile_number = nullptr;
    QLabel *tile_source = nullptr;
    QLabel *tile_status = nullptr;
    QLabel *tile_freeze = nullptr;
    uint8_t m_returnFocus = 0;
    bool m_left = false;
};

// The status screen while it is open.
extern LockWindow *g_lockwindow;
