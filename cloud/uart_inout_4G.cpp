#include "cloud/uart_inout_4G.h"

#include <mutex>

Jx_uart_inout_4G *Jx_uart_inout_4G::p_uart_inout_4G = nullptr;

Jx_uart_inout_4G *Jx_uart_inout_4G::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_uart_inout_4G = new Jx_uart_inout_4G; });
    return p_uart_inout_4G;
}

Jx_uart_inout_4G::Jx_uart_inout_4G() = default;
