#include "protocol/uart_inout.h"

#include <mutex>

Jx_uart_inout *Jx_uart_inout::p_uart_inout = nullptr;

Jx_uart_inout *Jx_uart_inout::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_uart_inout = new Jx_uart_inout; });
    return p_uart_inout;
}

Jx_uart_inout::Jx_uart_inout() = default;
