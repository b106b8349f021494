/*
 * Each call looks up ZuvRamPara::p_zuvrampara_config afresh, so a model that appears later is used
 * at once; word accesses hold a ParaHandoff only around the access, while signal takes none.
 */
#include "fpga/engine_block.h"

#include "core/para_handoff.h"
#include "core/zuvrampara.h"

uint16_t engine_block::u16(size_t offset)
{
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (!model)
        return 0;
    ParaHandoff hand;
    return model->ram_para.u16(offset);
}

void engine_block::setU16(size_t offset, uint16_t value)
{
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (!model)
        return;
    ParaHandoff hand;
    model->ram_para.setU16(offset, value);
}

void engine_block::signal(int code)
{
    if (ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config)
        model->test_signal(code);
}
