/*
 * Builds what the source and crop pages show for one input from a copy of the parameter block: its
 * fixed name, its signal line, its name-file alias and the paging of its source list. List
 * position 0 is the input itself and position n its n-th crop, so every count here is the number
 * of crops plus one.
 */
#include "gui/picture/source_list.h"

#include "core/alias.h"
#include "core/crop_table.h"
#include "gui/gui_language.h"

#include <QFontMetrics>

QString SourceList::inputName(int input)
{
    static const char *const names[6] = {"EXT", "DVI", "HDMI1", "HDMI2", "HDMI3", "HDMI4"};
    return (input >= 0 && input < 6) ? QString::fromLatin1(names[input]) : QString();
}

SourceList::WindowSource SourceList::windowSource(const RAM_PARA_BLOCK &block, int window)
{
    return CropTable::windowSource(block.bytes, window, 0);
}

// Example: 6 crops give 7 entries, so the last page is 1 and page 1 holds 1 item. 5 crops give 6
// entries, a last page of 0 and no items on page 1. 0 crops still give one entry, the input
// itself.
SourceList::Paging SourceList::paging(int crops, int page)
{
    Paging p;
    p.entries = crops + 1;
    p.last = p.entries / kPerPage - (p.entries % kPerPage == 0 ? 1 : 0);
    const int left = p.entries - kPerPage * page;
    p.items = left <= 0 ? 0 : (left < kPerPage ? left : kPerPage);
    return p;
}

bool SourceList::hasSignal(const RAM_PARA_BLOCK &block, int input)
{
    // An input outside the summary table counts as having no signal, so signalText shows the
    // no-signal text for it.
    if (input < 0 || input >= RamPara::INPUT_COUNT)
        return false;
    const size_t s = RamPara::inputSummary(input);
    return block.u16(s) != 0 && block.u16(s + 2) != 0 && block.u16(s + 4) != 0;
}

QString SourceList::noSignalText()
{
    return GuiLanguage::text("无信号", "No signal", "Нет сигнала", "Không có tín hiệu", "無信號");
}

QString SourceList::signalText(const RAM_PARA_BLOCK &block, int input)
{
    if (!hasSignal(block, input))
        return noSignalText();
    const size_t s = RamPara::inputSummary(input);
    return QString::asprintf("%dx%d@%dHz", block.u16(s), block.u16(s + 2), block.u16(s + 4));
}

QString SourceList::alias(const char *list, int id, const QFont &font, int width)
{
    ALIAS_PARA a;
    if (!get_json_alias_para(&a, list, id))
        return QString();
    return QFontMetrics(font).elidedText(QString::fromStdString(a.name), Qt::ElideRight, width, Qt::TextShowMnemonic);
}

QString SourceList::cropItemName(const RAM_PARA_BLOCK &block, int input, const QString &inputName, int n,
                                 const QFont &font, int width, QString *cropSuffix)
{
    // The alias is looked up by the crop's entry in the crop table, not by its list position n.
    // `cropSuffix` is written only when no alias exists.
    const int entry = CropTable::cropEntry(block, input, n);
    const QString name = alias("crop", entry, font, width);
    if (!name.isEmpty())
        return name;
    const QString suffix = QString::asprintf("_crop%d", CropTable::cropNumberAt(block, entry));
    if (cropSuffix)
        *cropSuffix = suffix;
    return inputName + suffix;
}
