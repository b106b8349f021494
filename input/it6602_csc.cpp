/*
 * Builds the HDMI receiver's 21-byte colour-conversion matrices from the luma coefficients.
 * yuvToRgb and rgbToYuv work out a 3x3 matrix of doubles for the chosen colorimetry and range, and
 * rangeMatrix gives a diagonal scale. encode packs each matrix into the header's byte layout,
 * together with the black levels and the chroma centre. The two RGB range constants are built
 * once, at static initialisation.
 */
#include "input/it6602_csc.h"

#include <cmath>

namespace it6602csc {

namespace {

struct Coefficients {
    double kr, kb;
};

// Kr and Kb of each colorimetry; every value other than BT709 gets the BT.601 pair.
Coefficients of(Colorimetry c) { return c == Colorimetry::BT709 ? Coefficients{0.2126, 0.0722} : Coefficients{0.299, 0.114}; }

// The luma and chroma scales of a range: full 255 / 255, limited 219 / 255
// and 224 / 255.
constexpr double kLimitedLuma = 219.0 / 255.0, kLimitedChroma = 224.0 / 255.0;

Matrix encode(const double m[3][3], uint8_t inBlack, uint8_t outBlack, uint8_t chroma)
{
    Matrix out{};
    out[0] = inBlack;
    out[1] = outBlack;
    out[2] = chroma;
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            // Each coefficient is rounded to units of 1/1024 and stored as two's complement, low
            // byte first. For example, BT.709's Cr-to-R term 1.5748 gives 1613 = 0x064D, and its
            // Cb-to-G term -0.1873 gives -192 = 0xFF40.
            const auto v = static_cast<int16_t>(std::lround(m[k][j] * 1024.0));
            const auto u = static_cast<uint16_t>(v);
            // Coefficient (k, j) lands at byte 3 + 2(3k + j): k is the output channel and j the
            // input channel.
            out[size_t(3 + 2 * (3 * k + j))] = uint8_t(u);
            out[size_t(4 + 2 * (3 * k + j))] = uint8_t(u >> 8);
        }
    }
    return out;
}

Matrix rangeMatrix(double scale, uint8_t inBlack, uint8_t outBlack)
{
    const double m[3][3] = {{scale, 0, 0}, {0, scale, 0}, {0, 0, scale}};
    return encode(m, inBlack, outBlack, 0);
}

} // namespace

Matrix yuvToRgb(Colorimetry c, bool limitedInput)
{
    const Coefficients k = of(c);
    const double kg = 1.0 - k.kr - k.kb;
    // Limited-range input is stretched back to full range: luma by 255/219 and chroma by 255/224,
    // after encode has put black 16 in byte 0 for subtraction.
    const double ys = limitedInput ? 1.0 / kLimitedLuma : 1.0;
    const double cs = limitedInput ? 1.0 / kLimitedChroma : 1.0;
    // R = Y + 2(1 - Kr) Cr, B = Y + 2(1 - Kb) Cb, G from the luma equation.
    const double crR = 2.0 * (1.0 - k.kr), cbB = 2.0 * (1.0 - k.kb);
    // Substituting R and B into G = (Y - Kr R - Kb B) / Kg gives these Cb and Cr terms for G.
    const double cbG = -k.kb * cbB / kg, crG = -k.kr * crR / kg;
    const double m[3][3] = {
        {ys, 0.0, crR * cs},
        {ys, cbG * cs, crG * cs},
        {ys, cbB * cs, 0.0},
    };
    // The chroma centre 128 is taken off Cb and Cr before the matrix; the RGB output is full
    // range, so no black is added.
    return encode(m, limitedInput ? 16 : 0, 0, 128);
}

Matrix rgbToYuv(Colorimetry c, bool limitedOutput)
{
    const Coefficients k = of(c);
    const double kg = 1.0 - k.kr - k.kb;
    const double ys = limitedOutput ? kLimitedLuma : 1.0;
    const double cs = limitedOutput ? kLimitedChroma : 1.0;
    // Cb = (B - Y) / 2(1 - Kb) and Cr = (R - Y) / 2(1 - Kr), written in R, G and B; each chroma
    // row sums to zero, so grey leaves only the 128 centre.
    const double cb = 0.5 / (1.0 - k.kb), cr = 0.5 / (1.0 - k.kr);
    const double m[3][3] = {
        {k.kr * ys, kg * ys, k.kb * ys},
        {-k.kr * cb * cs, -kg * cb * cs, 0.5 * cs},
        {0.5 * cs, -kg * cr * cs, -k.kb * cr * cs},
    };
    // For a limited output, black 16 is added to luma after the matrix.
    return encode(m, 0, limitedOutput ? 16 : 0, 128);
}

// 16-235 to 0-255 subtracts 16 and scales by 255/219; the reverse scales by 219/255 and adds 16.
// The chroma byte is 0 because there is no chroma.
const Matrix bCSCMtx_RGB_16_235_RGB_0_255 = rangeMatrix(1.0 / kLimitedLuma, 16, 0);
const Matrix bCSCMtx_RGB_0_255_RGB_16_235 = rangeMatrix(kLimitedLuma, 0, 16);

} // namespace it6602csc
