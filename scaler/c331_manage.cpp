#include "scaler/c331_manage.h"

c331_manage *c331_manage::p_c331_manage = nullptr;

c331_manage *c331_manage::pInstance()
{
    static c331_manage *instance = new c331_manage();
    p_c331_manage = instance;
    return instance;
}

c331_manage::c331_manage() = default;
