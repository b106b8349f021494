#pragma once
// A small dialog of the system pages that nothing opens: a button that
// closes it and a version caption.
#include <QDialog>

class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget *parent = nullptr);
};
