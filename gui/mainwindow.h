#pragma once
// The main menu window: page buttons, tool strip, user-mode window and the
// 10 ms tick slot that is the system's only clock.
#include <QMainWindow>
#include <cstdint>

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Callable from any thread: carried over to the GUI thread.
    void update_start();
    void update_over();

public slots:
    void slot_update_timer_ticks();
};
