#pragma once
// The parameter model: the live parameter block, its shadow (as last applied
// and saved), the sixteen user-mode slots and the register image, with the
// operations the pages, links and engines use on them.
#include "core/ram_para_block.h"

#include <QMutex>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <string>

class ZuvRamPara : public QObject {
    Q_OBJECT
public:
    // Creates the model on the first call and loads it (parameter file,
    // normalisation, shadow, user-mode files, register image).
    static ZuvRamPara *pInstance();
    static ZuvRamPara *p_zuvrampara_config;

    // A model with the construction state only; load() fills it. The program
    // uses pInstance(); tests build their own and point p_zuvrampara_config at it.
    explicit ZuvRamPara(QObject *parent = nullptr);
    ~ZuvRamPara() override;

    // System paths of the files.
    static const char *const kParaFile;       // "/data/ram_device_info"
    static const char *const kModesDir;       // "/data/modes"
    static const char *const kOsdMenuFile;    // "/data/configs/omenu.json"
    static std::string modeFilePath(int slot);     // "/data/modes/custom_mode<slot+1>"
    static std::string captionFilePath(int slot);  // "/data/modes/MO<hh>.json"

    // Start-up load of the parameter file and the user modes.
    void load();

    // --- block, file and signal -------------------------------------------
    QMutex input_mutex;  // held by the source thread while it writes the input summaries
    RAM_PARA_BLOCK ram_para;
    RAM_PARA_BLOCK ram_para_shadow;
    USER_MODE_SLOT user_mode[RamPara::SLOT_COUNT];
    // The register image. Its bytes pass between threads without a lock:
    // the links write requests (32 input lines, 33-36 scaler debug) that the
    // engines take with exchange(0), and the engines write status bits
    // (37-43) that the links read.
    std::atomic<uint8_t> ram_reg[RamPara::REG_SIZE];
    // Status bits of a register byte, set (on) or cleared in one atomic step,
    // so that bits other threads change in the same byte are kept. A byte
    // outside the image is ignored.
    void ram_reg_bits(size_t byte, uint8_t mask, bool on);
    // A host's masked store: (value & mask) | (old & ~mask), in one atomic step.
    void ram_reg_masked(size_t byte, uint8_t mask, uint8_t value);

    // The six-byte video summary of input 0..5 (block 256 + 6 * input). The
    // writer holds para_mutex and input_mutex, so a reader holding either
    // sees a whole entry; an input outside 0..5 is ignored (read: zeros).
    void set_input_summary(int input, const uint8_t summary[RamPara::INPUT_SUMMARY_SIZE]);
    void input_summary(int input, uint8_t out[RamPara::INPUT_SUMMARY_SIZE]);

    // Protocol RAM write into the block (addresses 0x0000..0x0FFF): 0 done,
    // 1 refused (address + length past 4096). Copies under para_mutex and
    // raises no change flag.
    int ZuvRamParaDeal(const uint8_t *data, uint16_t length, uint32_t address);
    // Protocol RAM write into user-mode slot (address >> 12) - 1, byte
    // address & 0xFFF: 0 done, 1 refused (no such slot, past byte 4097).
    int ZuvModeUserRamParaDeal(const uint8_t *data, uint16_t length, uint32_t address);
    // Reads of the same two ranges (same rules; 0 done, 1 refused).
    int ZuvRamParaRead(uint8_t *out, uint16_t length, uint32_t address);
    int ZuvModeUserRamParaRead(uint8_t *out, uint16_t length, uint32_t address);
    // The whole protocol RAM map (block and slots): true when served.
    bool ram_write(uint32_t address, const uint8_t *src, uint32_t length);
    bool ram_read(uint32_t address, uint8_t *dst, uint32_t length);

    // Emits sig_update_para(code); returns 1. From a worker thread the event
    // is queued under signal_mutex; on the GUI thread it is
    // handled at once, without holding that mutex while the slot runs.
    int test_signal(int code);
    // Requests a save and page refresh (event 1).
    void ram_para_save();
    // Rebuilds the parameter file from the default table, reloads the
    // persisted bytes and makes the shadow equal to the block.
    void ram_para_reset();
    // Writes marker + block bytes 768..4095 (+ zero tail) of `persisted`
    // (3328 bytes) to the parameter file atomically. True when on disk.
    static bool writeParaFile(const uint8_t *persisted);

    // --- model operations -------------------------------------------------
    // On the live block, under para_mutex where they change it. The same
    // rules on any block or slot (a page's copy) are CropTable's and
    // BlockSettings'.
    void ZuvCropSourceInit();
    // The same from `block` (a copy of ram_para the caller holds).
    void ZuvCropSourceInit(const RAM_PARA_BLOCK &block);
    int ZuvGetCropID(int input, int n);
    int ZuvAddCropID(int input);
    // A count of records, not a crop's number: crops are numbered n = 1, 2 ...
    // by their crop numbers (ZuvGetCropID), as ZuvGetCropPara names them.
    int ZuvGetSourceNum(int input, int count);
    void ZuvGetCropPara(int input, int n, CROP_PARA *para, int *index);
    void ZuvSetCropPara(int input, int n, const CROP_PARA *para);
    // 0 after adding; the would-be crop number when no record is free;
    // 0xFF when the input has no free crop number (or is not an input).
    int ZuvAddNewCrop(int input, const CROP_PARA *para);
    void ZuvDeleteCrop(int input, int n);
    // What window `window` of `image` shows (CropTable::windowSource), with 0
    // for a word that names no input (or a window out of range).
    int ZuvGetImageSource(const uint8_t *image, int window, short *cropFlag, char *cropIndex, int imageKind);
    void ZuvSetImageSource(int cropN, int input, int window);
    void ZuvSetImageFreeze();
    void ZuvSetImageBlack();
    void ZuvSetEDIDPara(int input, uint16_t width, uint16_t height, uint16_t rate);
    int ZuvLanguageChanged();
    // 1 when a window that is on shows input `device` (1..5), else 0. Takes
    // para_mutex: the source thread asks while hosts write the block.
    int ZuvSourceId_is_on(int device);

    // --- user modes -------------------------------------------------------
    // kind 0 load (1 loaded, 0 not), kind 1 delete then load (0).
    int mode_file_deal(int slot, int kind);
    // kind 0 save (+ caption copy when the caption is on), 1 take the mode
    // image from ram_para first, 2 rewrite the slot as it is. 1 written, 0 not.
    int mode_file_write(int slot, int kind);
    // The file parts alone, for a caller that changed the slot under
    // para_mutex itself: write `contents` as the slot's file (1 written, 0
    // not); remove the slot's file, and its caption copy when `caption`; copy
    // the caption file to the slot's copy when `captionOn`.
    int mode_file_store(int slot, const USER_MODE_SLOT &contents);
    void mode_file_remove(int slot, bool caption);
    void copyCaption(int slot, bool captionOn);
    int ZuvUserModeSaved(int slot);
    // Recall: copies stored slot `slot` (mode slot + 1) into block bytes
    // 896..4095 under para_mutex, sets word 866 to the mode number and raises
    // the change flag. 1 done, 0 when the slot is not stored.
    int ZuvUserModeRecall(int slot);
    int ZuvGetCurrentModeIndex();
    // direction 0 previous stored slot, 1 next, 2 current if stored else next;
    // 256 when no slot is stored.
    int ZuvUserModeIndex(int current, int direction);

signals:
    void sig_update_para(int code);

private:
    void normaliseLanguage();
    void normaliseBlock();
    bool loadParaFile();
    bool readModeFile(int slot, USER_MODE_SLOT *out);

    // One emission of sig_update_para at a time (test_signal).
    QMutex signal_mutex;
};
