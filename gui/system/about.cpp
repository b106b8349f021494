/*
 * Builds an 800×480 dialog with a 20-point back button that accepts, and so closes, the dialog,
 * and a 30-point caption label; both use the dialog's own font family.
 */
#include "gui/system/about.h"

#include <QLabel>
#include <QPushButton>

About::About(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(800, 480);
    QPushButton *button = new QPushButton(QStringLiteral("<主界面"), this);
    button->setObjectName(QStringLiteral("pushButton"));
    button->setGeometry(10, 10, 120, 60);
    QFont f = font();
    f.setPointSize(20);
    button->setFont(f);
    QLabel *label = new QLabel(QStringLiteral("版本号"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(180, 180, 311, 141);
    f.setPointSize(30);
    label->setFont(f);
    // Accepting returns control to whatever opened the dialog.
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
}
