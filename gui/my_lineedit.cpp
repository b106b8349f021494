/*
 * A line edit that emits its current text on every press, then handles the press normally.
 */
#include "gui/my_lineedit.h"

QPointer<My_lineEdit> g_lineedit;

My_lineEdit::My_lineEdit(QWidget *parent) : QLineEdit(parent) { setText(QString()); }

My_lineEdit::~My_lineEdit() = default;

void My_lineEdit::mousePressEvent(QMouseEvent *event)
{
    emit send_show(text());
    QLineEdit::mousePressEvent(event);
}
