#pragma once
// 4G module serial link.
// Created once at start-up; its work is not built yet.

class Jx_uart_inout_4G {
public:
    static Jx_uart_inout_4G *pInstance();
    static Jx_uart_inout_4G *p_uart_inout_4G;

private:
    Jx_uart_inout_4G();
};
