#pragma once
// The on-screen number keypad.
#include <QDialog>
#include <QString>

class NumberKeyboard : public QDialog {
    Q_OBJECT
public:
    explicit NumberKeyboard(QWidget *parent = nullptr);
    ~NumberKeyboard() override;
    void label_show(const QString &title, const QString &value);
    void language_changed();
signals:
    void sendKeyBoardUIDataToLineEdit(QString text);
};
