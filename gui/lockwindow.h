#pragma once
// The status home screen (page 0).
#include <QDialog>

class LockWindow : public QDialog {
    Q_OBJECT
public:
    explicit LockWindow(QWidget *parent = nullptr);
    ~LockWindow() override;
    void syncUpdate();
};
