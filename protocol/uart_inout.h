#pragma once
// RS-485 control link.
// Created once at start-up; its work is not built yet.

class Jx_uart_inout {
public:
    static Jx_uart_inout *pInstance();
    static Jx_uart_inout *p_uart_inout;

private:
    Jx_uart_inout();
};
