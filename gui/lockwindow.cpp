#include "gui/lockwindow.h"

#include "core/global.h"

LockWindow::LockWindow(QWidget *parent) : QDialog(parent)
{
    resize(800, 480);
}

LockWindow::~LockWindow()
{
    if (g_lockwindow == this)
        g_lockwindow = nullptr;
}

void LockWindow::syncUpdate() {}
