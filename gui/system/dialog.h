#pragma once
// A small dialog of the system pages that nothing opens: one exit button
// that closes it.
#include <QDialog>

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(QWidget *parent = nullptr);
};
