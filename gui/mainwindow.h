#pragma once
// The main menu window: four page buttons, the tool strip (LED black-out,
// audio, user-mode load and save window), the menu lock, the swipe and Back to
// the status screen, and the 10 ms tick slot, the system's only clock.
#include "gui/usermodewindow.h"
#include "protocol/message_deal.h"

#include <QMainWindow>
#include <cstdint>

class QLabel;
class QTimer;
class QWidget;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void language_changed();
    void para_init();
    void ip_changed();
    void syncUpdate();

    // Callable from any thread: carried over to the GUI thread in call order.
    void update_start();
    void update_over();
    // update_start (on) or update_over of the main window, if there is one:
    // what the start-up hands to message_deal::upgrade_display.
    static void upgrade_display(bool on);
    // File transfer changed the files of some pages: they are refreshed or
    // closed on the GUI thread; what the start-up hands to message_deal::file_pages.
    static void files_changed(message_deal::FilePages what);

    // One aging sample (the tick calls it every 18000 ticks).
    void getagelog();

    // User-mode window.
    void mode_init();
    void mode_window_close();

    uint8_t tip_pending = 0;
    uint8_t call_open = 0;
    uint8_t save_open = 0;
    uint8_t menu_locked = 0;
    UserModeWindow *modeWidget() const { return mode_widget; }
    QLabel *modePointer() const { return mode_pointer; }

public slots:
    void slot_update_timer_ticks();
    void on_machinestate_clicked();
    void on_inputchoose_clicked();
    void on_custommode_clicked();
    void on_option_clicked();
    void on_Button_back_clicked();
    void on_Button_lock_clicked();
    void on_tools_clicked();
    void on_toolButton1_clicked();
    void on_toolButton2_clicked();
    void on_toolButton3_clicked();
    void on_toolButton4_clicked();
    void zuv_button_mode_clicked();
    void zuv_checkbox_mode_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openLockWindow();
    void setToolIcon(int button, const QString &name);
    int audioWindow() const;
    void rebootCheck();

    Ui::MainWindow *ui;
    // The user-mode window (null until the first mode_init) and the pointer
    // beside the tool button that opened it.
    UserModeWindow *mode_widget = nullptr;
    QLabel *mode_pointer = nullptr;
};

// The main window, and the 10 ms tick timer the start-up connects to its tick
// slot.
extern MainWindow *g_mainwindow;
extern QTimer *g_timer;
