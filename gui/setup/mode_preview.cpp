/*
 * Static helpers that turn a stored mode image and its caption parameters into the strings and
 * style sheets of the user-mode preview. Window values are read from the image by block offsets,
 * and caption colours are kept only when they pass a six-hex-digit check.
 */
#include "gui/setup/mode_preview.h"

#include "core/ram_para_block.h"
#include "core/crop_table.h"
#include "gui/gui_language.h"
#include "gui/picture/source_list.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

uint16_t imageU16(const uint8_t *image, size_t blockOffset)
{
    // Block offsets are shifted into the image: block offset MODE_IMAGE_START + 4 reads image
    // bytes 4 and 5.
    return RamPara::getU16(image, blockOffset - RamPara::MODE_IMAGE_START);
}

// Chinese (either) when chosen and offered, else English.
QString chineseOrEnglish(const char *zh, const char *en, const char *tw)
{
    // English fills the Russian and Vietnamese slots.
    return GuiLanguage::text(zh, en, en, en, tw);
}

QString effectText(int effect)
{
    // Only effects 2 to 5 have names; 0, 1 and every other value show as static.
    switch (effect) {
    case 2: return chineseOrEnglish("特技:上移", "effect:move up", "特技:上移");
    case 3: return chineseOrEnglish("特技:下移", "effect:move down", "特技:下移");
    case 4: return chineseOrEnglish("特技:左移", "effect:move left", "特技:左移");
    case 5: return chineseOrEnglish("特技:右移", "effect:move right", "特技:右移");
    default: return chineseOrEnglish("特技:静止", "effect:static", "特技:靜止");
    }
}

// Negative values show as unsigned: -1 becomes "4294967295".
QString number(int32_t v) { return QString::number(uint32_t(v)); }

// "RRGGBB" of a colour written "0xRRGGBB"; empty when it is not that.
QString hexColour(const std::string &value)
{
    // The first two characters are dropped without checking them: "0xFF8800" gives "FF8800", while
    // "#FF8800" leaves "F8800", which fails the match and yields an empty string.
    const QString rest = QString::fromStdString(value).mid(2);
    static const QRegularExpression sixHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    return sixHex.match(rest).hasMatch() ? rest : QString();
}

} // namespace

QString ModePreview::colorStyle(int index)
{
    static const char *const kColours[6] = {"#D5E5FF", "#D4FC79", "#FC9D79", "#7E9AC9", "#32CC4C", "#4777FF"};
    // Window indexes outside 0..5, such as 6 or -1, get grey.
    const char *c = index >= 0 && index < 6 ? kColours[index] : "#CCCCCC";
    return QStringLiteral("background-color: %1;").arg(QLatin1String(c));
}

QString ModePreview::sourceLine(const uint8_t *image, int w)
{
    // A source word that names no input shows no name (nor a crop suffix).
    const CropTable::WindowSource src = CropTable::windowSource(image, w, 1);
    QString line = SourceList::inputName(src.input);
    // The suffix counts from one: crop entry 2 shows "_Crop3".
    if (src.crop && src.input >= 0)
        line += QStringLiteral("_Crop%1").arg(src.entry + 1);
    // A window shows ON when its WIN_ON word is non-zero.
    const bool on = imageU16(image, RamPara::window(w) + RamPara::WIN_ON) != 0;
    return line + QLatin1Char(' ') +
           (on ? GuiLanguage::text("开启", "ON", "Вкл", "Mở", "開啟") : GuiLanguage::text("关闭", "OFF", "Откл", "đóng", "關閉"));
}

QString ModePreview::rectLine(const uint8_t *image, int w)
{
    // For example, a full-screen window shows "[0,0]1920x1080".
    return QStringLiteral("[%1,%2]%3x%4")
        .arg(imageU16(image, RamPara::window(w) + RamPara::WIN_X))
        .arg(imageU16(image, RamPara::window(w) + RamPara::WIN_Y))
        .arg(imageU16(image, RamPara::window(w) + RamPara::WIN_W))
        .arg(imageU16(image, RamPara::window(w) + RamPara::WIN_H));
}

QString ModePreview::captionValues(const OMENU_PARA &c)
{
    return QStringLiteral("osd [x:") + number(c.x) + QStringLiteral(",y:") + number(c.y) + QStringLiteral(",w:") +
           number(c.w) + QStringLiteral(",h:") + number(c.h) + QStringLiteral("] ") +
           chineseOrEnglish("字体大小:", "font size:", "字體大小:") + number(c.fontw) + QLatin1Char('*') + number(c.fonth) +
           QLatin1Char('\n') + chineseOrEnglish("字-行间距 [h:", "space [h:", "字-行間距 [h:") + number(c.wordspace) +
           QStringLiteral(",v:") + number(c.verticalspace) + QStringLiteral("] ") +
           chineseOrEnglish("字幕坐标[x:", "char[x:", "字幕坐標[x:") + number(c.startx) + QStringLiteral(",y:") +
           number(c.starty) + QStringLiteral("] ") + chineseOrEnglish("速度:", "speed:", "速度:") + number(c.speed) +
           QLatin1Char(',') + effectText(c.effect);
}

QString ModePreview::captionText(const OMENU_PARA &c)
{
    const QString all = QString::fromStdString(c.texts);
    const QStringList lines = all.split(QLatin1Char('\n'));
    // Three lines or fewer return the text unchanged; "a\nb\nc\nd" becomes "a\nb\nc".
    return lines.size() > 3 ? lines.mid(0, 3).join(QLatin1Char('\n')) : all;
}

QString ModePreview::captionStyle(const OMENU_PARA &c)
{
    QString style;
    const QString back = hexColour(c.backpara_color);
    const QString text = hexColour(c.font_color);
    // Each colour is added on its own, so a caption with neither yields an empty style.
    if (!back.isEmpty())
        style += QStringLiteral("background-color:#%1;").arg(back);
    if (!text.isEmpty())
        style += QStringLiteral("color:#%1;").arg(text);
    return style;
}
