/*
 * Handles the JSON commands the cloud sends over the 4G link. event_cloud_4g parses the text after
 * the frame header and dispatches on the top-level "name". Each handler writes a compact JSON
 * answer over the request text in the same frame, and msg_to_cloud then completes that frame's
 * header around it. loginpack_event instead builds a whole login frame with Cloud_MSG_ACK.
 * Diagnostic text is collected with print and written as one log line by endRequest unless hold_
 * is set.
 */
#include "cloud/message_deal_cloud_4g.h"

#include "cloud/protocol_phy_cloud_4g.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/memory_json_parser.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "fpga/fpga_manage.h"
#include "platform/line_log.h"

#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <cstring>

using boost::property_tree::ptree;

namespace {

constexpr const char *kControllerType = "0x7652";
constexpr const char *kControllerName = "ZUV01";
constexpr const char *kCloudUserId = "TEST001";
constexpr const char *kVolume = "100";
constexpr const char *kCoreVersion = "LuatOS-Air_V0026_RDA8910_TTS_FLOAT";
constexpr const char *kLastFpgaParamTime = "2023-03-01 12:00:00";
constexpr const char *kWaitMin = "60";
constexpr const char *kWaitMax = "120";

// push_back keeps insertion order and does not replace, so a repeated key would appear twice.
void add(ptree &tree, const std::string &key, const std::string &value) { tree.push_back({key, ptree(value)}); }

// Compact JSON of `tree` at `body`; its length (0 when it cannot be written).
uint16_t writeBody(char *body, const ptree &tree)
{
    // A result of 0 means no answer: event_cloud_4g then sends nothing, and queryProperty logs an
    // empty string.
    const std::string text = memory_json_parser::createJsonToMemory(tree);
    if (text.empty() || text.size() > protocol_phy_cloud_4g::MAX_BODY)
        return 0;
    std::memcpy(body, text.data(), text.size());
    return uint16_t(text.size());
}

std::string deviceIdText()
{
    // The first 24 bytes of the cloud record, cut at the first 0; without a 0 all 24 characters
    // are kept.
    char id[24];
    g_4G_property.read(0, id, sizeof id);
    return std::string(id, strnlen(id, sizeof id));
}

// Version bytes of FPGA 0 (registers 31, 30, 29, 28) as eight hex digits.
std::string fpgaVersionDigits(const fpga_manage &fpga)
{
    const fpga_bus &bus = fpga.bus();
    char text[9];
    // The highest register comes first, so register values 0x12, 0x34, 0x56, 0x78 for registers
    // 31..28 give "12345678".
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bus.reg(0, 31), bus.reg(0, 30), bus.reg(0, 29), bus.reg(0, 28));
    return text;
}

struct LedSize {
    uint16_t width, height;
};

LedSize ledSize()
{
    ParaHandoff guard;
    const RAM_PARA_BLOCK &b = guard.block();
    return {b.u16(RamPara::LED_WIDTH), b.u16(RamPara::LED_HEIGHT)};
}

// The receiving cards the card search found on both FPGAs' output ports.
uint16_t receivingCardCount()
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    // 0 when there is no FPGA manager.
    return fpga ? fpga->total_card_count() : 0;
}

// Copies exactly n bytes and does not stop at a 0, so unused zero bytes of a field stay in the
// text.
std::string run(const uint8_t *bytes, size_t n) { return std::string(reinterpret_cast<const char *>(bytes), n); }

std::string hex2(uint8_t v)
{
    char t[3];
    std::snprintf(t, sizeof t, "%02X", v);
    return t;
}

// The top-level "name" as text, when it is a plain value.
bool commandName(const ptree &tree, std::string &name)
{
    const auto it = tree.find("name");
    // A "name" holding an object or array has children and is refused just like a missing one.
    if (it == tree.not_found() || !it->second.empty())
        return false;
    name = it->second.data();
    return true;
}

} // namespace

void message_deal_cloud_4g::print(const std::string &text) { printed_ += text; }

void message_deal_cloud_4g::endRequest()
{
    // With hold_ set, the text keeps accumulating across requests until flushPrinted is called.
    if (!hold_)
        flushPrinted();
}

void message_deal_cloud_4g::flushPrinted()
{
    if (printed_.empty())
        return;
    platform::LineLog::write(printed_);
    printed_.clear();
}

// Header: magic in bytes 0-3, 27 (the header length) in byte 4, 12 device-id bytes from record
// offset 25, body length in 20-21 and command in 22-23 (little-endian). A body longer than
// MAX_BODY is cut to MAX_BODY; a 100-byte body within it returns 127.
uint16_t message_deal_cloud_4g::Cloud_MSG_ACK(uint8_t *out, const char *json, uint16_t command)
{
    const size_t text = std::strlen(json);
    const uint16_t length = uint16_t(text > protocol_phy_cloud_4g::MAX_BODY ? protocol_phy_cloud_4g::MAX_BODY : text);
    std::memcpy(out, "JXOC", 4);
    out[4] = 27;
    out[5] = 1;
    g_4G_property.read(25, out + protocol_phy_cloud_4g::OFF_ID, 12);
    out[18] = 0;
    out[19] = 0;
    out[20] = uint8_t(length);
    out[21] = uint8_t(length >> 8);
    out[22] = uint8_t(command);
    out[23] = uint8_t(command >> 8);
    std::memcpy(out + 27, json, length);
    // The CRC needs the body already copied, and the BCC comes last because it covers bytes 0..25,
    // CRC included.
    const uint16_t crc = Utils::calcCRC16(out + 27, length);
    out[24] = uint8_t(crc);
    out[25] = uint8_t(crc >> 8);
    out[26] = Utils::BCC(out, 26);
    return uint16_t(length + 27);
}

uint16_t message_deal_cloud_4g::msg_to_cloud(uint8_t *frame, uint16_t body_length)
{
    // Reuses the request's header, so the device id and command low byte stay as received; only
    // the fields below are rewritten.
    std::memcpy(frame, "JXOC", 4);
    frame[4] = 27;
    frame[5] = 1;
    frame[20] = uint8_t(body_length);
    frame[21] = uint8_t(body_length >> 8);
    // Toggles bit 7 of the command's high byte: 0x00 becomes 0x80, and 0x80 becomes 0x00.
    frame[23] ^= 0x80;
    const uint16_t crc = Utils::calcCRC16(frame + 27, body_length);
    frame[24] = uint8_t(crc);
    frame[25] = uint8_t(crc >> 8);
    frame[26] = Utils::BCC(frame, 26);
    const uint16_t total = uint16_t(body_length + 27);
    if (debugOn())
        print("\n msg to cloud all_total = " + std::to_string(total) + "\n\n" +
              std::string(reinterpret_cast<const char *>(frame), total) + "\n");
    endRequest();
    return total;
}

uint32_t message_deal_cloud_4g::event_cloud_4g(uint8_t *frame, uint32_t length)
{
    // A frame without a full header gets no answer (0).
    if (length < protocol_phy_cloud_4g::HEADER_SIZE)
        return 0;
    const char *text = reinterpret_cast<const char *>(frame + protocol_phy_cloud_4g::HEADER_SIZE);
    const uint32_t textLength = length - protocol_phy_cloud_4g::HEADER_SIZE;
    ptree request;
    // The nesting depth is checked before parsing, so the parser never sees text nested deeper
    // than MAX_JSON_DEPTH.
    if (!memory_json_parser::nestingWithin(text, textLength, MAX_JSON_DEPTH) ||
        !memory_json_parser::parseJsonFromMemory(text, textLength, request, nullptr)) {
        if (debugOn())
            print("\n No cmd find ");
        endRequest();
        return 0;
    }
    std::string name;
    if (!commandName(request, name)) {
        print("Status not found.\n");
        endRequest();
        return 0;
    }
    print("Status: " + name + "\n");

    // Writing the answer over the request text is possible because the request is already parsed
    // into `request`.
    char *body = reinterpret_cast<char *>(frame + protocol_phy_cloud_4g::HEADER_SIZE);
    uint16_t reply = 0;
    if (name == "reboot")
        reply = dev_reboot(body);
    else if (name == "restoreFactory")
        reply = dev_restore_factory(body);
    else if (name == "queryFirmwareVersion")
        reply = dev_query_firmware_ver(body);
    else if (name == "queryProperty")
        reply = dev_query_property(body, request);
    else if (name == "get4GModuleInfo")
        reply = get_4gmodule_info(body);
    // "login", "setProperty", "updateFirmware", "getState" and any other
    // name are taken without an answer.
    const uint32_t total = reply > 0 ? msg_to_cloud(frame, reply) : 0;
    // When msg_to_cloud ran it has already flushed, so this call finds nothing to write unless
    // hold_ kept the text.
    endRequest();
    return total;
}

namespace {
// Gives {"name": name, "output": {"minwaittime": "60", "maxwaittime": "120"}}, with both times as
// strings.
ptree waitTimes(const char *name)
{
    ptree output;
    add(output, "minwaittime", kWaitMin);
    add(output, "maxwaittime", kWaitMax);
    ptree root;
    add(root, "name", name);
    root.push_back({"output", output});
    return root;
}
} // namespace

uint16_t message_deal_cloud_4g::dev_reboot(char *body)
{
    const uint16_t n = writeBody(body, waitTimes("reboot"));
    // The GUI tick reboots 300 ticks after the stamp.
    G_reboot_tickTicks = G_timeTicks.load();
    g_app_reset_flag = 1;
    return n;
}

// Answers only; nothing in this code changes any setting.
uint16_t message_deal_cloud_4g::dev_restore_factory(char *body) { return writeBody(body, waitTimes("restoreFactory")); }

uint16_t message_deal_cloud_4g::dev_query_firmware_ver(char *body)
{
    ptree output;
    add(output, "firmwareversion", "0x26033010");
    // "20" is put before the eight FPGA digits; without an FPGA manager the key is left out.
    if (fpga_manage *fpga = fpga_manage::p_fpga_manage)
        add(output, "fpgaversion", "20" + fpgaVersionDigits(*fpga));
    const auto ram = g_4G_RAM.snapshot();
    // The 4G fields appear only once the module has reported (0xAA in byte 0); bytes 1-4 as 01 02
    // 0A FF give "200x01020AFF".
    if (ram[0] == 0xAA) {
        add(output, "4gversion", "200x" + hex2(ram[1]) + hex2(ram[2]) + hex2(ram[3]) + hex2(ram[4]));
        add(output, "coreversion", kCoreVersion);
    }
    ptree root;
    add(root, "name", "queryFirmwareVersion");
    root.push_back({"output", output});
    return writeBody(body, root);
}

uint16_t message_deal_cloud_4g::dev_query_property(char *body, const ptree &request)
{
    // Only keys present under "input" are answered, whatever their values. Without "input", each
    // offered item logs its "not found" message and "output" stays empty.
    const auto input = request.find("input");
    const ptree *asked = input == request.not_found() ? nullptr : &input->second;
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    const LedSize led = ledSize();
    const std::string cards = std::to_string(receivingCardCount());

    struct Item {
        const char *key;
        std::string value;
        const char *missing;
        bool offered;
    };
    const Item items[] = {
        {"controllertype", kControllerType, "controllertype not found.", true},
        {"deviceid", deviceIdText(), "deviceid not found.", true},
        {"controllername", kControllerName, "controllername not found.", true},
        {"width", std::to_string(led.width), "width not found.", true},
        {"height", std::to_string(led.height), "height not found.", true},
        {"recvcardtotalnum", cards, "recvcardtotalnum not found.", true},
        {"recvcardonlinenum", cards, "rcv_cards_online not found.", true},
        {"firmwareversion", "26033001", "firmwareversion not found.", true},
        {"fpgaversion", fpga ? fpgaVersionDigits(*fpga) : std::string(), "fpgaversion not found.", fpga != nullptr},
        {"lastsetfpgaparamtime", kLastFpgaParamTime, "lastsetfpgaparamtime not found.", true},
        {"coreversion", kCoreVersion, "coreversion not found.", true},
    };
    ptree output;
    for (const Item &item : items) {
        // Without an FPGA manager, fpgaversion is neither answered nor logged as missing.
        if (!item.offered)
            continue;
        if (!asked || asked->find(item.key) == asked->not_found()) {
            print(std::string(item.missing) + "\n");
            continue;
        }
        if (std::strcmp(item.key, "controllertype") == 0)
            print(std::string("controllertype: ") + asked->find(item.key)->second.data() + "\n");
        add(output, item.key, item.value);
    }
    ptree root;
    add(root, "name", "queryProperty");
    root.push_back({"output", output});
    const uint16_t n = writeBody(body, root);
    print(std::string(body, n));
    if (debugOn())
        print("\n json_str_len = " + std::to_string(n) + " \n");
    return n;
}

uint16_t message_deal_cloud_4g::get_4gmodule_info(char *body)
{
    // Read with no check that the module has reported: bytes 5-24 ICCID, 25-39 IMSI, 40-54 IMEI,
    // byte 55 the signal as a decimal.
    const auto ram = g_4G_RAM.snapshot();
    ptree output;
    add(output, "onboard", "1");
    add(output, "iccid", run(ram.data() + 5, 20));
    add(output, "imsi", run(ram.data() + 25, 15));
    add(output, "imei", run(ram.data() + 40, 15));
    add(output, "signal", std::to_string(ram[55]));
    ptree root;
    add(root, "name", "get4GModuleInfo");
    root.push_back({"output", output});
    return writeBody(body, root);
}

int message_deal_cloud_4g::loginpack_event(uint8_t *out)
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    const LedSize led = ledSize();
    ptree input;
    add(input, "deviceid", deviceIdText());
    add(input, "controllertype", kControllerType);
    add(input, "controllername", kControllerName);
    add(input, "clouduserid", kCloudUserId);
    add(input, "width", std::to_string(led.width));
    add(input, "height", std::to_string(led.height));
    add(input, "volume", kVolume);
    add(input, "firmwareversion", "26033010");
    // The FPGA version is sent only when register 80 of FPGA 0 reads 3; otherwise the value is
    // empty.
    add(input, "fpgaversion", fpga && fpga->bus().reg(0, 80) == 3 ? fpgaVersionDigits(*fpga) : std::string());
    add(input, "coreversion", kCoreVersion);
    ptree root;
    add(root, "name", "login");
    root.push_back({"input", input});
    const std::string text = memory_json_parser::createJsonToMemory(root);
    // Cloud_MSG_ACK takes the text's length with strlen, so the body ends at its first 0 byte.
    return Cloud_MSG_ACK(out, text.c_str(), LOGIN_COMMAND);
}
