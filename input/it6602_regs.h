#pragma once
// Registers of the HDMI receiver of inputs 0-3 that belong to one of its two
// ports (index 0 or 1), and the status bits of a port.
#include <cstdint>

namespace it6602reg {

constexpr uint8_t kStatus[2] = {0x0A, 0x0B};      // port status
constexpr uint8_t kDeskew[2] = {0x20, 0x38};      // deskew setting
constexpr uint8_t kEqReg[2] = {0x27, 0x3F};       // EQ value of channel 0 (1, 2 follow)
constexpr uint8_t kEqCtrl[2] = {0x26, 0x3E};      // bit 5: EQ value forced
constexpr uint8_t kErrors[2] = {0xB2, 0xB7};      // error flags (bits 6-7), then four counters
constexpr uint8_t kFrontEnd[2] = {0x11, 0x18};    // front-end reset
constexpr uint8_t kIpllOverride[2] = {0xB1, 0xC1};  // bank 1, bits 5-6
constexpr uint8_t kTmdsCount[2] = {0x91, 0x92};   // TMDS clock count
constexpr uint8_t kAmplitude[2] = {0xD1, 0xD4};   // three channels: bit 7 valid, bits 0-5 value
// Output colour-space conversion: the 21-byte matrix in bank 1 from 0x70,
// and its use in bank 0 register 0x65 bits 0-1 (bits 4-5: output format).
constexpr uint8_t kCscMatrix = 0x70;
constexpr uint8_t kCscBypass = 0, kCscRgbRange = 1, kCscRgbToYuv = 2, kCscYuvToRgb = 3;
// Bit 7: the port's input polarity, toggled when its equaliser fails.
constexpr uint8_t kPolarity[2] = {0x17, 0x1E};
constexpr uint8_t kPolarityBit = 0x80;
// Bit 0: HDCP content of the port; cleared while the equaliser's watch sees
// link errors.
constexpr uint8_t kHdcpContent[2] = {0x2A, 0x42};
constexpr uint8_t kStatus5V = 0x01, kStatusClock = 0x08, kStatusSync = 0x80;

} // namespace it6602reg
