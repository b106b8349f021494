#include "gui/numberkeyboard.h"

NumberKeyboard::NumberKeyboard(QWidget *parent) : QDialog(parent)
{
    resize(380, 480);
}

NumberKeyboard::~NumberKeyboard() = default;

void NumberKeyboard::label_show(const QString &, const QString &) {}
void NumberKeyboard::language_changed() {}
