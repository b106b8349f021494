#pragma once
// Scaler manager: owns the parameter block's change hand-off. Writers of the
// block take para_mutex, change ram_para and set para_changed (1 apply,
// 2 apply and re-save the user-mode slots).
#include <QMutex>
#include <atomic>
#include <cstdint>

class c331_manage {
public:
    static c331_manage *pInstance();
    static c331_manage *p_c331_manage;

    QMutex para_mutex;
    std::atomic<uint8_t> para_changed{0};

private:
    c331_manage();
};
