#pragma once
// The USB upgrade of the FPGA engine, owned by fpga_manage: while g_usb_grade
// is set, each pass of the FPGA thread is an upgrade step (g_send_para byte 1)
// instead of the management pass.
//
// The upgrade is not built yet: a start is refused, and a request set by
// other means only holds the management passes off.
class usb_upgrade {
public:
    usb_upgrade() = default;
    usb_upgrade(const usb_upgrade &) = delete;
    usb_upgrade &operator=(const usb_upgrade &) = delete;

    // The thread's passes belong to the upgrade (g_usb_grade is set).
    bool requested() const;
    // One upgrade step; the thread runs one per pass while requested().
    void usb_upgrade_deal();
    // Starts an upgrade from its first step. Refused (false) while the
    // upgrade is not built: nothing is set.
    bool start();
};
