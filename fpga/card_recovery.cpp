/*
 * Runs the receiving-card check, recovery and scan-load jobs as a step machine driven by
 * rcv_recovery_check_deal, one step per management pass. The step is held in work order byte 1 and
 * the replay sub-step in u16 28. Files are listed and parsed through rcvRecovery, and screens and
 * nets are walked by the indices in bytes 24-25. Each operation record is replayed as packets
 * built by card_packets and sent through card_jobs, which also keeps the step stamp, the host
 * pause and the reply flag. The result word at u16 30 starts at 65535 and is read once an answer
 * lowers it; faults pass through steps 34 and 35 before the job ends.
 */
#include "fpga/card_recovery.h"

#include "core/global.h"
#include "core/utils.h"
#include "fpga/card_jobs.h"
#include "fpga/card_packets.h"
#include "fpga/card_progress.h"
#include "fpga/card_search.h"
#include "fpga/engine_block.h"
#include "fpga/engine_say.h"
#include "fpga/engine_stamps.h"
#include "fpga/fpga_bus.h"
#include "fpga/port_params.h"
#include "fpga/rcv_recovery_file.h"
#include "fpga/send_para.h"

#include <algorithm>
#include <cstdio>

// The scan file chosen for a scan load; prepare(2) reads it and accepts it only under the
// smart-mapping or USB directory.
SharedText g_jxfile_name;

namespace {

// Operation types and write targets of an operation record.
enum : uint8_t { OpWrite = 1, OpSave = 2, OpActivate = 3, OpReconfig = 5, OpSleep = 6, OpSearch = 7, OpUser = 16 };
// Values of an operation record's type and target fields as the replay compares them.
enum : uint8_t { TargetRam = 1, TargetRegister = 2 };
// Replay sub-steps.
enum : uint16_t {
    // Sub-steps numbered from 20 upward, held in work order u16 28 while steps 12 and 19 replay a
    // record.
    SubStart = 20,
    SubCards = 21,
    SubChoose = 22,
    SubRam = 23,
    SubRegisters = 24,
    SubActivate = 25,
    SubSave = 26,
    SubReconfig = 27,
    SubSleep = 28,
    SubSearch = 29,
    SubUser = 30,
    SubAwait = 31,
    SubDone = 32,
};
// The largest packet a port takes, and so the most data one record may
// carry outside a RAM write (the write-register and search packets add 11
// bytes).
constexpr uint16_t kMaxRecordData = 1024 - 11;


// Global port 0-23 to its port within the FPGA: 15 gives 3, 7 stays 7.
uint8_t inFpga(uint8_t globalPort) { return static_cast<uint8_t>(globalPort >= 12 ? globalPort - 12 : globalPort); }

} // namespace

card_recovery::card_recovery(fpga_bus &bus, port_params &ports, card_search &search, card_packets &packets,
                             send_para &order, card_jobs &jobs, rcvRecovery &reader)
    : bus_(bus), ports_(ports), search_(search), packets_(packets), g_send_para(order), jobs_(jobs), reader_(reader),
      progress_(new card_progress)
{
}

card_recovery::~card_recovery() = default;

uint8_t card_recovery::step() const
{
    return g_send_para[1].load();
}

uint16_t card_recovery::resultWord() const
{
    return g_send_para.u16(30);
}

void card_recovery::setResult(uint16_t value)
{
    g_send_para.setU16(30, value);
}

bool card_recovery::acceptedScanFile(const QString &path)
{
    // Only the first directory whose prefix matches decides, and the part after the prefix must
    // pass Utils::isPlainFileName; a path under neither directory is refused.
    for (const char *dir : {rcvRecovery::kSmartMappingDir, rcvRecovery::kUsbDir}) {
        QString prefix = QString::fromLatin1(dir);
        // A trailing slash is added so that a directory whose name merely starts the same way does
        // not match.
        if (!prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
        if (path.startsWith(prefix))
            return Utils::isPlainFileName(path.mid(prefix.size()).toStdString());
    }
    return false;
}

// Readies job 2 (scan load: the chosen file and a snapshot of the cabinet layout), job 5 (clears
// the stored results) or job 6 (true only when a result is marked); any other job is refused.
bool card_recovery::prepare(uint8_t op)
{
    switch (op) {
    case 2: {
        const QString chosen = g_jxfile_name.get();
        if (!acceptedScanFile(chosen))
            return false;
        chosen_ = chosen;
        layout_ = LineType::current();
        return true;
    }
    case 5:
        result_.clear();
        return true;
    case 6:
        return result_.copy().mark;
    default:
        return false;
    }
}

card_progress *card_recovery::target() const
{
    // A scan load reports on the smart-mapping jobs' progress object, so the page connected there
    // sees it; check and recovery use this object's own.
    return mode_ == RCV_SCAN_LOAD ? jobs_.progress() : progress_.get();
}

void card_recovery::emitProgress(int percent)
{
    emit target()->progress(percent);
}

void card_recovery::toStep(uint8_t s)
{
    g_send_para[1] = s;
}

void card_recovery::fault(const char *text)
{
    engineSay(text);
    toStep(34);
}

void card_recovery::startProgress()
{
    // Steps 1-5 report progress from elapsed time, capped at kStartProgressTicks: half that time
    // gives 50, and any longer gives 100.
    const uint32_t since = Utils::getTimeSpace(startStamp_);
    emitProgress(int(std::min<uint32_t>(since, kStartProgressTicks) * 100 / kStartProgressTicks));
}

void card_recovery::rcv_recovery_check_deal(RCV_CHECK_OR_RECOVERY mode)
{
    // While a host is active nothing advances, not even the mode update.
    if (jobs_.hostPause())
        return;
    // The mode is taken on every pass, so target() and the branches below follow the caller of
    // this pass.
    mode_ = mode;
    const uint8_t s = step();
    if (s >= 1 && s <= 5)
        startProgress();
    switch (s) {
    case 0:
        // 65535 marks the result word as not yet answered.
        setResult(65535);
        readTries_ = 0;
        if (!bus_.get_fpga_status()) {
            engineSay("\n there is a error about fpga!!! ");
            toStep(34);
            break;
        }
        // startStamp_ feeds the wait of step 1 and startProgress.
        startStamp_ = G_timeTicks.load();
        jobs_.stamp();
        // Bytes 24 and 25 are the screen and net indices walked later.
        g_send_para[24] = 0;
        g_send_para[25] = 0;
        toStep(1);
        engineSay("\n check rcv.... ");
        break;
    case 1:
        // Step 1 only waits until kStartTicks have passed since the start.
        if (Utils::getTimeSpace(startStamp_) > kStartTicks)
            toStep(2);
        break;
    case 2:
        listFiles();
        break;
    case 3:
        readEntries();
        break;
    case 4:
        // The file must carry a screen block, or the job faults.
        if (reader_.has_block(rcvRecovery::ScreenBlock)) {
            setResult(65535);
            toStep(5);
        } else {
            fault("\n no file type error ");
        }
        break;
    case 5:
        if (reader_.update_rcvScreenHead(file_) != 0) {
            fault("\n check screen net error ");
            break;
        }
        // Recovery starts at the screen and net stored with the first result; check and scan start
        // at screen 0, net 0.
        if (mode_ == RCV_RECOVERY) {
            const recovery_result::Copy r = result_.copy();
            g_send_para[24] = r.recovery_screen;
            g_send_para[25] = r.recovery_net_index;
            engineSay("\n now start to  recovery screen%d ,net%d \n", r.recovery_screen, r.recovery_net);
            // 100 * 5 / 35 is 14 in integer arithmetic.
            emitProgress(100 * 5 / 35);
        } else {
            g_send_para[24] = 0;
            g_send_para[25] = 0;
        }
        toStep(6);
        break;
    case 6:
        checkScreen();
        break;
    case 7:
        replayChoice();
        break;
    case 8:
        // More than 256 nets is treated as a fault.
        if (reader_.update_rcvXYscreenNetnum(file_) != 0 || reader_.screen_net_num() > 256) {
            fault("\n rcv xy file screen_net num error ");
            break;
        }
        emitProgress(100 * 8 / 35);
        toStep(9);
        engineSay("\n now start to recovery net_index = %#x \n", g_send_para[25].load());
        break;
    case 9:
        readNet();
        break;
    case 10:
        // The operation count is read for the card in byte 26; zero operations go straight to step
        // 33.
        if (reader_.update_rcvXYrcvOperateTimes(file_, g_send_para[26].load(), false) != 0 ||
            reader_.rcv_operate_times() > 256) {
            fault("\n rcv xy file rcv operate times error ");
            break;
        }
        g_send_para[27] = 0;
        toStep(reader_.rcv_operate_times() == 0 ? 33 : 11);
        break;
    case 11:
        readOperation(true);
        break;
    case 12:
        replayStep(true);
        break;
    case 13:
        searchNet();
        break;
    case 14:
        awaitSearch();
        break;
    case 15:
        nextNet();
        break;
    case 17:
        smartDebugStart();
        break;
    case 18:
        readOperation(false);
        break;
    case 19:
        replayStep(false);
        break;
    case 33:
        finishResult();
        break;
    // Step 34 reports 100, stamps the step and drops the search identifier; step 35 then waits
    // kFaultEndTicks before the job ends.
    case 34:
        emitProgress(100);
        jobs_.stamp();
        search_.set_identifier(false, 0);
        toStep(35);
        break;
    case 35:
        finishFault();
        break;
    // Any step without a case faults and moves to step 34.
    default:
        fault("\n step error ");
        break;
    }
}

void card_recovery::listFiles()
{
    // A scan load looks in the smart-mapping directory first and in the USB directory only when
    // that yields no mapping file; the file used is the one prepare(2) accepted, and the replay
    // starts at step 17.
    if (mode_ == RCV_SCAN_LOAD) {
        const bool mapped = reader_.get_dir_file(QString::fromLatin1(rcvRecovery::kSmartMappingDir)) == 0 &&
                            !reader_.mapping_files().isEmpty();
        if (!mapped && reader_.get_dir_file(QString::fromLatin1(rcvRecovery::kUsbDir)) != 0) {
            fault("\n check file error ");
            return;
        }
        if (reader_.mapping_files().isEmpty()) {
            engineSay("\n more file error ");
            toStep(33);
            return;
        }
        reader_.init_para();
        file_ = chosen_;
        toStep(17);
        return;
    }
    if (reader_.get_dir_file(QString::fromLatin1(rcvRecovery::kRecoveryDir)) != 0) {
        fault("\n check file error ");
        return;
    }
    const QStringList files = reader_.recovery_files();
    // Recovery needs exactly one file in the recovery directory; none or several end the job
    // through step 33 with the result word still 65535.
    if (files.size() != 1) {
        engineSay("\n more file error ");
        toStep(33);
        return;
    }
    file_ = QString::fromLatin1(rcvRecovery::kRecoveryDir) + QLatin1Char('/') + files.first();
    engineSay("\n recovery_files_nmae  %s  !/n", files.first().toLocal8Bit().constData());
    toStep(3);
}

void card_recovery::readEntries()
{
    // Reads the packed-file count, then the info of each entry in order; the first failure faults.
    if (reader_.get_rcvPackedFileNum(file_) != 0) {
        fault("\n check file error ");
        return;
    }
    for (int i = 0; i < reader_.pack_file_num(); ++i) {
        if (reader_.get_rcvPackedFileInfo(file_, static_cast<unsigned char>(i)) != 0) {
            fault("\n check file error ");
            return;
        }
    }
    toStep(4);
}

void card_recovery::checkScreen()
{
    const uint8_t screen = g_send_para[24].load();
    if (reader_.update_rcvScreenIDinfo(file_, screen) != 0) {
        fault("\n check screen net error ");
        return;
    }
    if (mode_ == RCV_CHECK) {
        // Progress by screen: screen 0 of 3 gives 100/4 = 25, and screen 2 gives 300/4 = 75.
        emitProgress((100 + 100 * screen) / (reader_.screen_head().screen_num + 1));
        toStep(8);
    } else {
        toStep(7);
        engineSay("\n now start to check file ....");
    }
}

void card_recovery::replayChoice()
{
    const rcvRecovery::ScreenRecord screen = reader_.screen();
    // A screen with no parameter data replays its positions only (step 8); otherwise the
    // smart-debug operations run first (step 17), and in recovery step 8 follows them.
    if (screen.rcv_para_len == 0) {
        if (screen.rcv_xy_len == 0) {
            fault("\n screen file all len  error ");
            return;
        }
        if (reader_.has_block(rcvRecovery::XYBlock))
            toStep(8);
        else
            fault("\n no file type error ");
        return;
    }
    if (reader_.has_block(rcvRecovery::SmartDebugBlock))
        toStep(17);
    else
        fault("\n no file type error ");
}

void card_recovery::readNet()
{
    const uint8_t net = g_send_para[25].load();
    // The net's port must be a global port 0-23.
    if (reader_.update_rcvXYscreenNetpara(file_, net) != 0 || reader_.net().net_ledx > 23) {
        fault("\n rcv xy file screen_net para error ");
        return;
    }
    targetPort_ = static_cast<uint8_t>(reader_.net().net_ledx);
    // Reset to unanswered for this net.
    setResult(65535);
    if (mode_ == RCV_CHECK) {
        emitProgress((100 + 100 * net) / (reader_.screen_net_num() + 1));
        toStep(13);
        return;
    }
    const uint8_t card = result_.copy().recovery_card;
    // The recovery card must lie within the net's card count: card 5 needs at least 6 cards.
    if (reader_.net().net_rcv_num <= card) {
        fault("\n rcv xy file screen_net para error ");
        return;
    }
    g_send_para[26] = card;
    emitProgress(28);
    toStep(10);
}

void card_recovery::searchNet()
{
    const uint32_t id = reader_.screen().config_id;
    // Ports 12-23 are on FPGA 1.
    const uint8_t fpga = targetPort_ >= 12 ? 1 : 0;
    setResult(65535);
    search_.set_identifier(true, id);
    // The search carries the screen's config id, and its flag is 1 only when that id is nonzero.
    search_.check_error_rcv_search_card_cmd(inFpga(targetPort_), fpga, id, 0, id != 0 ? 1 : 0);
    emitProgress(100 * 13 / 35);
    jobs_.stamp();
    // g_change word 46 is the progress counter that progressTick advances; it restarts here.
    g_change[46] = 0;
    toStep(14);
}

void card_recovery::awaitSearch()
{
    const uint16_t r = resultWord();
    // An answer has come once the result word drops below 65535: 255 moves on to the next net, and
    // any other value ends the check at step 33 holding that value.
    if (r < 65535) {
        if (r == 255) {
            toStep(15);
        } else {
            toStep(33);
            engineSay("\n rcv back info ...%#x\n", r);
        }
    } else if (jobs_.sinceStep() > kSearchTicks) {
        toStep(15);
        engineSay("\n timeout!!! ");
    }
    jobs_.progressTick(target());
}

void card_recovery::nextNet()
{
    // Nets run within a screen, then the next screen starts from net 0; past the last screen the
    // job ends at step 33.
    const unsigned net = g_send_para[25].load() + 1u;
    if (net < reader_.screen_net_num()) {
        g_send_para[25] = static_cast<uint8_t>(net);
        toStep(9);
        return;
    }
    const unsigned screen = g_send_para[24].load() + 1u;
    g_send_para[25] = 0;
    if (screen >= reader_.screen_head().screen_num) {
        toStep(33);
        return;
    }
    g_send_para[24] = static_cast<uint8_t>(screen);
    toStep(6);
}

void card_recovery::smartDebugStart()
{
    const bool single = mode_ == RCV_SCAN_LOAD;
    if (reader_.update_smartDebugingOperateTimes(file_, single) != 0 || reader_.smart_debug_operate_times() > 256) {
        fault("\n smart debuging operate times error ");
        return;
    }
    // A scan load needs one card on the layout's port; recovery needs the recovery card itself, so
    // card 5 needs 6 cards on its net's port.
    uint16_t needed = 1;
    if (single) {
        targetPort_ = layout_.port;
    } else {
        const recovery_result::Copy r = result_.copy();
        targetPort_ = r.recovery_net;
        g_send_para[26] = r.recovery_card;
        needed = static_cast<uint16_t>(r.recovery_card + 1);
    }
    if (targetPort_ > 23 || ports_.get_port_card_num(targetPort_) < needed) {
        fault("\n net port has no rcv error ");
        return;
    }
    g_send_para[27] = 0;
    // With no operations a scan load ends, and recovery goes on to the positions of step 8.
    if (reader_.smart_debug_operate_times() == 0)
        toStep(single ? 33 : 8);
    else
        toStep(18);
}

void card_recovery::readOperation(bool xy)
{
    const uint8_t op = g_send_para[27].load();
    const bool single = mode_ == RCV_SCAN_LOAD;
    // Step 11 reads the positions file's record for operation byte 27 and step 18 the smart-debug
    // record; both reset the sub-step to SubStart and clear the read-fault mark.
    const int failed = xy ? reader_.update_rcvXYrcvOperatepara(file_, op, false)
                          : reader_.update_smartDebugingOperatepara(file_, op, single);
    if (failed != 0) {
        fault("\n rcv operate para error ");
        return;
    }
    dataOffset_ = xy ? reader_.xy_data_position() : reader_.smart_debug_data_position(single);
    subStep(SubStart);
    replayFault_ = false;
    const uint16_t count = xy ? reader_.rcv_operate_times() : reader_.smart_debug_operate_times();
    // Progress by operation: operation 1 of 4 gives 200/5 = 40.
    emitProgress((100 + 100 * op) / (count + 1));
    toStep(xy ? 12 : 19);
    if (xy)
        engineSay("\n now in operate_data_offset = %#llx\n", static_cast<unsigned long long>(dataOffset_));
    else
        engineSay("\n in operate_para_data_offset=%#llx ,net_index = %#x \n", static_cast<unsigned long long>(dataOffset_),
            targetPort_);
}

void card_recovery::replayStep(bool xy)
{
    const bool scan = mode_ == RCV_SCAN_LOAD;
    // load_rcv_xy_operate returns 1 only at SubDone; until then the step repeats, and it faults
    // only once reads have failed kReadTries times.
    if (load_rcv_xy_operate(file_, dataOffset_, scan) != 1) {
        if (replayFault_)
            fault("\n rcv operate data error ");
        return;
    }
    const unsigned next = g_send_para[27].load() + 1u;
    const unsigned count = xy ? reader_.rcv_operate_times() : reader_.smart_debug_operate_times();
    if (next < count) {
        g_send_para[27] = static_cast<uint8_t>(next);
        subStep(SubStart);
        toStep(xy ? 11 : 18);
        if (!xy)
            engineSay("\n start to set net para operate ");
        return;
    }
    // After the last operation, a positions replay and a scan load end; a smart-debug replay in
    // recovery continues with positions at step 8.
    if (xy || scan) {
        toStep(33);
    } else {
        toStep(8);
        engineSay("\n start to set point xy ");
    }
}

void card_recovery::finishResult()
{
    const uint16_t r = resultWord();
    // 255 and 65535 mean no card needs recovering, and recovery then clears its stored results and
    // signals 99. Any other value is stored as the card to recover, with its screen, net, port and
    // the net's card count, and signals 1.
    if (r == 255 || r == 65535) {
        if (mode_ == RCV_RECOVERY) {
            result_.clear();
            engine_block::signal(99);
        }
    } else {
        result_.add(g_send_para[24].load(), g_send_para[25].load(), targetPort_, static_cast<uint8_t>(r),
                    reader_.net().net_rcv_num);
        engine_block::signal(1);
    }
    engineSay("\n the number of rcv need to recovery is %#x \n", r);
    search_.set_identifier(false, 0);
    jobs_.end();
    emitProgress(100);
    engineSay("\n over!!! ");
}

void card_recovery::finishFault()
{
    // Holds the fault end until kFaultEndTicks have passed since step 34 stamped.
    if (jobs_.sinceStep() < kFaultEndTicks)
        return;
    jobs_.end();
    engine_block::signal(1);
}

// --- replay of one operation record ---------------------------------------------

void card_recovery::subStep(uint16_t s)
{
    g_send_para.setU16(28, s);
}

uint16_t card_recovery::subStep() const
{
    return g_send_para.u16(28);
}

bool card_recovery::ramWrite() const
{
    const rcvRecovery::OperateRecord op = reader_.operation();
    return op.type == OpWrite && op.target == TargetRam;
}

bool card_recovery::packetsLeft() const
{
    // The packet total is dataLen / kPacketData plus one: a record of 2.5 packets' worth gives 3.
    // The counter at u16 4 counts the packets sent.
    const uint32_t total = reader_.operation().dataLen / kPacketData + 1;
    return ramWrite() && g_send_para.u16(4) < total;
}

uint32_t card_recovery::timeoutTicks() const
{
    const rcvRecovery::OperateRecord op = reader_.operation();
    uint64_t ms = op.timeticks;
    // A save's wait grows by 1000 for each card in the count at u16 10, and the sum is divided by
    // 10: 500 with 3 cards gives 350 ticks.
    if (op.type == OpSave)
        ms += 1000ull * g_send_para.u16(10);
    // Capped at UINT32_MAX.
    return static_cast<uint32_t>(std::min<uint64_t>(ms / 10, UINT32_MAX));
}

bool card_recovery::readData(uint64_t at, uint8_t *out, uint16_t n)
{
    // A good read resets the failure count.
    if (reader_.update_rcvOperatedata(file_, at, out, n) == 0) {
        readTries_ = 0;
        return true;
    }
    // The sub-step is tried again on the next pass, three times at most.
    if (++readTries_ >= kReadTries)
        replayFault_ = true;
    return false;
}

void card_recovery::sendTo(const uint8_t *packet, uint16_t length)
{
    jobs_.send(targetPort_, packet, length);
    jobs_.stamp();
    subStep(SubAwait);
}

uint8_t card_recovery::load_rcv_xy_operate(const QString &file, uint64_t data_offset, bool scan_load)
{
    // Takes the file and offset as the current ones.
    file_ = file;
    dataOffset_ = data_offset;
    switch (subStep()) {
    case SubStart:
        // Byte 32 counts the resends of the current packet and starts at 0.
        g_send_para[32] = 0;
        readTries_ = 0;
        subStep(SubCards);
        break;
    case SubCards: {
        const uint16_t count = ports_.get_port_card_num(targetPort_);
        g_send_para.setU16(10, count);
        // A scan load starts at the last card of the port (0 when the port has none), and per-card
        // records count down from it; recovery uses the card in byte 26.
        g_send_para.setU16(8, scan_load ? uint16_t(count ? count - 1 : 0) : g_send_para[26].load());
        subStep(SubChoose);
        break;
    }
    case SubChoose:
        chooseOperation();
        break;
    case SubRam:
        sendRam(scan_load);
        break;
    case SubRegisters:
    case SubActivate:
    case SubSave:
    case SubReconfig:
    case SubSearch:
    case SubUser:
        sendRecord(subStep(), scan_load);
        break;
    case SubSleep:
        if (jobs_.sinceStep() > timeoutTicks())
            subStep(SubDone);
        jobs_.progressTick(target());
        break;
    case SubAwait:
        awaitCard(scan_load);
        break;
    case SubDone:
        return 1;
    default:
        subStep(SubDone);
        break;
    }
    return 0;
}

void card_recovery::chooseOperation()
{
    // An unknown type, or a write to neither RAM nor registers, goes straight to SubDone.
    const rcvRecovery::OperateRecord op = reader_.operation();
    uint16_t next = SubDone;
    switch (op.type) {
    case OpWrite:
        if (op.target == TargetRam)
            next = SubRam;
        else if (op.target == TargetRegister)
            next = SubRegisters;
        else
            engineSay("\n send load scan write step : error!!1!!!,packet=%d \n", g_send_para.u16(4));
        break;
    case OpSave:
        next = SubSave;
        break;
    case OpActivate:
        next = SubActivate;
        break;
    case OpReconfig:
        next = SubReconfig;
        break;
    case OpSleep:
        next = SubSleep;
        // The sleep is measured from this stamp.
        jobs_.stamp();
        break;
    case OpSearch:
        next = SubSearch;
        break;
    case OpUser:
        next = SubUser;
        break;
    default:
        engineSay("\n operate type error %d \n", op.type);
        break;
    }
    // Byte 3 keeps the packet total, capped at 255, and u16 4 the packets sent so far.
    const uint32_t total = ramWrite() ? op.dataLen / kPacketData + 1 : 1;
    g_send_para[3] = static_cast<uint8_t>(std::min<uint32_t>(total, 255));
    g_send_para.setU16(4, 0);
    subStep(next);
}

void card_recovery::sendRam(bool scan_load)
{
    const rcvRecovery::OperateRecord op = reader_.operation();
    const uint32_t total = op.dataLen / kPacketData + 1;
    uint16_t counter = g_send_para.u16(4);
    // The packet counter advances only for a fresh packet: a resend (byte 32 above 0) or a read
    // retry sends the same packet again.
    if (g_send_para[32].load() == 0 && readTries_ == 0)
        counter = static_cast<uint16_t>(counter + 1);
    // Past the last packet the record is done.
    if (counter == 0 || counter > total) {
        subStep(SubDone);
        return;
    }
    const uint32_t done = kPacketData * (counter - 1u);
    // Every packet but the last carries kPacketData bytes; the last carries the remainder.
    const uint16_t n = static_cast<uint16_t>(counter == total ? op.dataLen % kPacketData : kPacketData);
    uint8_t data[kPacketData];
    g_send_para.setU16(4, counter);
    if (!readData(dataOffset_ + done, data, n))
        return;
    uint8_t packet[kPacketData + 19];
    // In a scan load the write goes to every card.
    packets_.load_write_ram_cmd_create(inFpga(targetPort_), g_send_para.u16(8), op.targetAddr + done, data, n,
                                            packet, scan_load);
    sendTo(packet, static_cast<uint16_t>(n + 19));
}

void card_recovery::sendRecord(uint16_t s, bool scan_load)
{
    const rcvRecovery::OperateRecord op = reader_.operation();
    const bool withData = s != SubSave;
    // Save packets carry no data; a record whose data would not fit the 1024-byte packet is
    // skipped.
    if (withData && op.dataLen > kMaxRecordData) {
        engineSay("\n operate data too long %u \n", op.dataLen);
        subStep(SubDone);
        return;
    }
    const uint16_t n = withData ? static_cast<uint16_t>(op.dataLen) : 0;
    uint8_t data[kMaxRecordData];
    if (n && !readData(dataOffset_, data, n))
        return;
    const uint8_t port = inFpga(targetPort_);
    const uint16_t card = g_send_para.u16(8);
    uint8_t packet[1024];
    uint16_t length = 0;
    switch (s) {
    case SubRegisters:
        length = packets_.load_write_reg_cmd_create(port, card, data, n, packet, scan_load);
        break;
    case SubActivate:
        length = packets_.rcv_active_firmware_cmd_create(port, card, data, n, packet);
        break;
    case SubSave:
        length = packets_.save_para2flash_cmd_create(port, card, packet, scan_load);
        break;
    case SubReconfig:
        length = packets_.rcv_reconfig_cmd_create(port, card, data, n, packet);
        break;
    case SubSearch:
        length = packets_.load_search_rxc_cmd_create(port, data, n, packet);
        break;
    default:
        // The default case builds the SubUser packet.
        length = packets_.load_write_user_defined_cmd_create(port, card, data, n, packet, scan_load);
        break;
    }
    sendTo(packet, length);
}

// The sub-step that sends a record's packet again.
uint16_t card_recovery::retrySubStep(const rcvRecovery::OperateRecord &op, uint16_t perCard)
{
    switch (op.type) {
    case OpWrite:
        return op.target == TargetRam ? SubRam : SubRegisters;
    case OpSave:
        return SubSave;
    case OpUser:
        return SubUser;
    default:
        // Activate and reconfig resend through `perCard`; search and sleep never reach here,
        // because awaitCard does not retry them.
        return perCard;
    }
}

void card_recovery::awaitCard(bool scan_load)
{
    const rcvRecovery::OperateRecord op = reader_.operation();
    // In a scan load, activate and reconfig go card by card from the start index down to card 0:
    // with 4 cards, 3, 2, 1, 0, then done.
    const bool perCard = scan_load && (op.type == OpActivate || op.type == OpReconfig);
    const uint16_t again = op.type == OpActivate ? uint16_t(SubActivate) : uint16_t(SubReconfig);
    auto nextCard = [&]() {
        const uint16_t counter = g_send_para.u16(8);
        if (counter != 0) {
            g_send_para.setU16(8, static_cast<uint16_t>(counter - 1));
            subStep(again);
        } else {
            subStep(SubDone);
        }
    };
    // A reply clears the resend count and moves on, to the next card, the next RAM packet, or
    // done.
    if (jobs_.replied()) {
        g_send_para[32] = 0;
        if (perCard)
            nextCard();
        else
            subStep(packetsLeft() ? SubRam : SubDone);
        engineSay("\n rcv message back!!! ");
    } else if (jobs_.sinceStep() > timeoutTicks()) {
        engineSay("\n timeout!!! ");
        // Search and sleep records are not resent. The others are resent up to kRetries times and
        // then given up as if answered, moving on to the next card or packet.
        const bool retries = op.type == OpActivate || op.type == OpReconfig || op.type == OpWrite ||
                             op.type == OpSave || op.type == OpUser;
        const uint8_t tries = g_send_para[32].load();
        if (!retries) {
            subStep(SubDone);
        } else if (tries < kRetries) {
            g_send_para[32] = static_cast<uint8_t>(tries + 1);
            subStep(retrySubStep(op, again));
        } else {
            g_send_para[32] = 0;
            if (perCard)
                nextCard();
            else
                subStep(packetsLeft() ? SubRam : SubDone);
        }
    }
    // Progress keeps ticking while the step waits.
    jobs_.progressTick(target());
}
