// Register access to the c331 scaler chip over its driver.
#include "scaler/c331_regs.h"

#include "drivers/c331_drv.h"

c331_regs::c331_regs() : p_c331_drv(std::make_unique<c331_drv>()) {}

c331_regs::~c331_regs() = default;

int c331_regs::open()
{
    c331_fd = p_c331_drv->initialize();
    return c331_fd;
}

void c331_regs::wr(uint32_t code, uint32_t value, int bank_add)
{
    p_c331_drv->write_C331(c331_fd, code, value, bank_add);
}

uint32_t c331_regs::rd(uint32_t code, int bank_add)
{
    return p_c331_drv->read_C331(c331_fd, code, bank_add);
}

void c331_regs::wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add)
{
    p_c331_drv->write_c331_mask(c331_fd, code, value, mask, bank_add);
}
