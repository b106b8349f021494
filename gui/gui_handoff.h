#pragma once
// Writes of the pages into the live parameter block through the change
// hand-off, without ever waiting for para_mutex: when the scaler thread holds
// it, the write is kept (in order) and applied by a later tick. Every write
// runs with para_mutex held; `change` is the para_changed value to raise
// (0 raises nothing).
//
// The GUI never reads the live model unlocked: it reads copies taken under
// para_mutex (copy()), and a page reads the block through view(), the copy
// with the writes still kept on top: a second tap acts on what the first one
// asked for, not on what the block held before it.
//
//     const RAM_PARA_BLOCK &b = GuiHandoff::view();     // what the page shows
//     const GuiHandoff::Copy &c = GuiHandoff::copy();   // live and shadow, for a refresh
//     GuiHandoff::write([=](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow) {
//         CropTable::setImageSource(live, shadow, n, input, window);
//     });
//
// A kept write is data only: its body is replayed on the page's copy at every
// read. What it does beyond the block goes into its Landed part, which runs
// once, on the live block, when the write lands.
//
// The user-mode slots go the same way (writeSlots(), read through userModes()):
//
//     GuiHandoff::writeSlots([n](USER_MODE_SLOT *modes) { return BlockSettings::clearModeSlot(modes[n]); },
//                            [n](bool caption) { ZuvRamPara::pInstance()->mode_file_remove(n, caption); });
#include "core/ram_para_block.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class GuiHandoff {
public:
    // The fields one write sets; they land together.
    class Fields {
    public:
        Fields &u8(size_t offset, uint8_t value);
        Fields &u16(size_t offset, uint16_t value);
        Fields &bytes(size_t offset, const uint8_t *data, size_t length);
        // Sets the fields in `block`.
        void applyTo(RAM_PARA_BLOCK &block) const;

    private:
        struct Field {
            size_t offset;
            std::vector<uint8_t> bytes;
        };
        std::vector<Field> m_fields;
    };

    // An operation of the parameter model on a block (ZuvRamPara's bodies):
    // it changes `live` only, reading `shadow`, and so may run on the live
    // block under para_mutex as on a page's copy. It does nothing else: while
    // the write is kept, every read of the page (view()) runs it again on
    // its copy.
    using Body = std::function<void(RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow)>;
    // What a write does beyond the block (the LED hand-shake): run once, when
    // the write lands on the live block, with para_mutex still held, after
    // the body and before the change is raised. It sees the block as the
    // write left it; a page's copy never runs it.
    using Landed = std::function<void(const RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow)>;

    // An operation on the model's user-mode slots (SLOT_COUNT of them), kept
    // and replayed like a Body: it changes `modes` only. What it answers when
    // it lands on the model's slots goes to its SlotsDone, which runs once, on
    // the GUI thread, after para_mutex has been let go (the slot files are
    // written outside it).
    using SlotBody = std::function<bool(USER_MODE_SLOT *modes)>;
    using SlotsDone = std::function<void(bool answer)>;

    // True when applied now, false when kept for a later tick.
    static bool write(const Fields &fields, uint8_t change = 1);
    static bool write(const Body &body, uint8_t change = 1);
    static bool write(const Body &body, const Landed &landed, uint8_t change = 1);
    // A write on the user-mode slots; it raises no change of the block.
    static bool writeSlots(const SlotBody &body, const SlotsDone &done);
    // Applies the kept writes while the mutex is free; called by the tick.
    static void flush();
    static int pending();
    // Drops what is kept and the copy (tests).
    static void clear();

    // What the GUI reads of the parameter model, taken together in one
    // locked step, so it is whole: never half of another thread's write.
    struct Copy {
        RAM_PARA_BLOCK live;                            // ram_para
        RAM_PARA_BLOCK shadow;                          // ram_para_shadow
        USER_MODE_SLOT user_mode[RamPara::SLOT_COUNT];  // the user-mode slots
    };
    // A fresh copy when para_mutex comes free within a short wait; while
    // another thread keeps it longer, the copy taken last (older, but whole).
    // The first copy of a model waits for the mutex: there is no older one.
    // GUI thread only; the contents stay until the next call of copy(),
    // view(), write() or flush().
    static const Copy &copy();
    // The live block of copy() with the kept writes on top. GUI thread only;
    // valid until the next call.
    static const RAM_PARA_BLOCK &view();
    // The user-mode slots of copy() with the kept slot writes on top
    // (SLOT_COUNT of them). GUI thread only; valid until the next call.
    static const USER_MODE_SLOT *userModes();

    // The language check of a page's refresh (ZuvRamPara::ZuvLanguageChanged)
    // on copy(): true when the block's language word changed (g_language
    // follows it); a language that is not offered is replaced in the block
    // by the first offered one, through write() without raising a change.
    static bool languageChanged();
};
