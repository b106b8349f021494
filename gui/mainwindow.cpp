#include "gui/mainwindow.h"

#include "core/global.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    resize(800, 480);
}

MainWindow::~MainWindow() = default;

void MainWindow::update_start() {}
void MainWindow::update_over() {}

void MainWindow::slot_update_timer_ticks()
{
    G_timeTicks.fetch_add(1, std::memory_order_relaxed);
}
