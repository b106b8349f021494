#pragma once
// What the scaler thread would find when a GUI write wakes it: the LED
// hand-shake word and the live block's canvas, noted at each raise of the
// change flag (under para_mutex, at the end of the write). One spy at a time;
// it unhooks itself when it goes.
#include "core/para_handoff.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"

#include <cstdint>

class RaiseSpy {
public:
    struct Seen {
        int raises = 0;
        uint8_t handshake = 0;
        uint16_t width = 0, height = 0, splice = 0;
    };

    RaiseSpy()
    {
        seen() = Seen();
        ParaHandoff::on_raise = &note;
    }
    ~RaiseSpy() { ParaHandoff::on_raise = nullptr; }
    RaiseSpy(const RaiseSpy &) = delete;
    RaiseSpy &operator=(const RaiseSpy &) = delete;

    // What the last raise saw.
    const Seen &last() const { return seen(); }

private:
    static Seen &seen()
    {
        static Seen s;
        return s;
    }
    static void note()
    {
        Seen &s = seen();
        ++s.raises;
        fpga_manage *engine = fpga_manage::p_fpga_manage;
        s.handshake = engine ? engine->led().para() : 0;
        if (const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config) {
            s.width = model->ram_para.u16(RamPara::LED_WIDTH);
            s.height = model->ram_para.u16(RamPara::LED_HEIGHT);
            s.splice = model->ram_para.u16(RamPara::SPLICE_MODE);
        }
    }
};
