#pragma once
// A number field of a page: touching it asks the page to open the keypad.
#include <QLineEdit>
#include <QPointer>

class My_lineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit My_lineEdit(QWidget *parent = nullptr);
    ~My_lineEdit() override;

signals:
    void send_show(QString text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The number field the shared keypad is editing (null when none or gone).
extern QPointer<My_lineEdit> g_lineedit;
