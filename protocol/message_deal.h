#pragma once
// Command layer of the control frame protocol. A link hands a checked,
// unescaped frame (without its check byte) to message_group_deal; the command
// table (message_deal.cpp) chooses the handler by byte 9 and checks that the
// frame holds the command's fields (a frame too short for them gets the
// command's refusal, status 1 for most). The handler rewrites the same buffer
// into the answer (status in byte 10, data from byte 11) and returns the
// number of answer bytes from byte 10. 0 means no answer. Fields whose place
// or size depends on the request (data of an announced length) are checked by
// the handler before it reads them.
//
// Each command group is a class of its own (its handlers, the table of its
// sub-commands, its state) held by the dispatcher; the command table's
// entries reach a group's handler through the dispatcher's member holding
// the group. What the groups share about the frame being handled (its link,
// the dispatcher it belongs to, the 4G reconfiguration it raised) is the
// dispatcher's CommandContext.
//
// The buffer handed in must hold FRAME_CAPACITY bytes: answers may be longer
// than the request (reads of up to 65535 bytes).
#include "core/hook.h"
#include "protocol/clock_commands.h"
#include "protocol/cloud_file_commands.h"
#include "protocol/command_context.h"
#include "protocol/edid_commands.h"
#include "protocol/file_transfer.h"
#include "protocol/flash_commands.h"
#include "protocol/network_commands.h"
#include "protocol/ram_commands.h"
#include "protocol/register_commands.h"
#include "protocol/text_command_handoff.h"
#include "protocol/text_command_set.h"

#include <QStringList>
#include <atomic>
#include <cstdint>

template <class Target>
class CommandTable;

class message_deal {
public:
    // Links: 1 RS-485, 2 TCP, 3 UDP, 4 4G module.
    enum Link : uint32_t { LinkSerial = 1, LinkTcp = 2, LinkUdp = 3, Link4G = 4 };
    static constexpr uint32_t FRAME_CAPACITY = 0x20000 + 64;

    message_deal();
    ~message_deal();
    message_deal(const message_deal &) = delete;
    message_deal &operator=(const message_deal &) = delete;

    uint32_t message_group_deal(uint8_t *frame, uint32_t length, uint32_t link);

    // Shows or hides the upgrade screen on the GUI thread (the start-up hands
    // the main window's in). Unset, the upgrade display requests only track
    // g_update_flag.
    static Hook<void(bool on)> upgrade_display;

    // What file transfer tells the pages (carried out on the GUI thread by
    // the hook the GUI sets; without it nothing is refreshed): a recovery
    // file or a mapping file was stored, the mapping files or the recovery
    // files were deleted.
    enum class FilePages { RecoveryUploaded, MappingUploaded, MappingDeleted, RecoveryDeleted };
    // Tells the GUI that file transfer changed the files of these pages (set by
    // the start-up; unset, nobody is told).
    static Hook<void(FilePages what)> file_pages;

    // A copy of the Wi-Fi manager's settings record for the device
    // information: its seventeen text fields in their order, and true; false
    // while no Wi-Fi manager exists (set by the start-up).
    static Hook<bool(QStringList &fields)> wifi_record;

    // Makes the 4G text command set (0xC4) each dispatcher owns; set by the
    // start-up. Unset, 0xC4 frames get no answer.
    static Hook<TextCommandSet *()> text_command_set;

    // g_reconfig_4g, the request for the 4G module to take new cloud settings.
    // Each raise gets a number (never 0) and wakes the 4G link through
    // reconfig_4g_wake. clear_reconfig_4g clears the flag only while `raise`
    // is the newest raise, so a reply clears what its own frame raised and
    // never one raised elsewhere since; take_reconfig_4g clears a raised flag
    // and says whether it was raised. All under one mutex of their own.
    static uint32_t raise_reconfig_4g();
    static bool clear_reconfig_4g(uint32_t raise);
    static bool take_reconfig_4g();
    // Wakes the 4G link after a raise (set by the start-up).
    static Hook<void()> reconfig_4g_wake;
    // The raise the frame handled last made (0: it raised none).
    uint32_t reconfig_4g_raised() const { return context_.reconfig_4g_raised(); }

private:
    // The command table: code (byte 9), minimum frame length, the handler of
    // a group.
    static const CommandTable<message_deal> &commands();

    // What the handlers share about the frame being handled.
    CommandContext context_{this};
    ClockCommands clock_;
    CloudFileCommands cloudFiles_{context_};
    EdidCommands edid_;
    FileTransfer files_{context_};
    FlashCommands flash_{context_};
    NetworkCommands network_{context_};
    RamCommands ram_{context_};
    RegisterCommands registers_;
    TextCommandHandoff textCommands_;
};
