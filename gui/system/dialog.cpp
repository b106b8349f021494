/*
 * Builds an 800x480 dialog with one 20-point Arial button in its lower right; clicking it accepts
 * the dialog and closes it.
 */
#include "gui/system/dialog.h"

#include <QPushButton>

Dialog::Dialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(800, 480);
    QPushButton *button = new QPushButton(QStringLiteral("退出"), this);
    button->setObjectName(QStringLiteral("pushButton"));
    button->setGeometry(620, 350, 151, 111);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(20);
    button->setFont(f);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
}
