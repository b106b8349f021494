#pragma once
// The shared timed notice.
#include <QDialog>
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> g_tip_flag;

class TIP : public QDialog {
    Q_OBJECT
public:
    explicit TIP(QWidget *parent = nullptr);
    ~TIP() override;
    void tip_create(int kind);
    void tip_outtime_deal();
};
