#include "gui/tip.h"

std::atomic<uint8_t> g_tip_flag{0};

TIP::TIP(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TIP"));
    resize(400, 300);
}

TIP::~TIP() = default;

void TIP::tip_create(int) {}
void TIP::tip_outtime_deal() {}
