#pragma once
// Colour-space conversion of the HDMI receiver's output (bank 1 registers
// 0x70-0x84, 21 bytes), as this driver loads it:
//   byte 0      black level subtracted from the input's luma (Y) or from
//               each of R, G, B (0 full range, 16 limited)
//   byte 1      black level added to the output's luma or to each of R, G, B
//   byte 2      chroma centre (128) taken from Cb, Cr on the input side or
//               given to them on the output side; 0 for RGB to RGB
//   bytes 3-20  nine coefficients, signed 16-bit little endian in units of
//               1/1024, row by row: output channel by input channel, the
//               channels in the order Y, Cb, Cr or R, G, B
// so that out[k] = Σ c[k][j] · (in[j] − offset[j]) / 1024 + offset'[k].
#include <array>
#include <cstdint>

namespace it6602csc {

constexpr int kBytes = 21;
using Matrix = std::array<uint8_t, kBytes>;

enum class Colorimetry { BT601, BT709 };

// YCbCr (full or limited range) to full-range RGB.
Matrix yuvToRgb(Colorimetry c, bool limitedInput);
// Full-range RGB to YCbCr (full or limited range).
Matrix rgbToYuv(Colorimetry c, bool limitedOutput);
// RGB range changes.
extern const Matrix bCSCMtx_RGB_16_235_RGB_0_255;
extern const Matrix bCSCMtx_RGB_0_255_RGB_16_235;

} // namespace it6602csc
