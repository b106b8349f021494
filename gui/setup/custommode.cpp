/*
 * The user-mode page: a scrolled column of tiles, one per mode slot, and a frame showing the
 * selected slot's number, name, LED size, picture values and a preview of its windows and caption.
 * All of this is read from the slot images GuiHandoff::userModes returns. The shared g_mode_select
 * holds the selected slot from 0, while the current mode number counts from 1. Invoke writes the
 * slot image and the mode number to the block in one write, and Delete clears the slot through
 * GuiHandoff::writeSlots. buildForm must run before anything that looks up the frame's labels by
 * object name.
 */
#include "gui/setup/custommode.h"

#include "core/alias.h"
#include "core/block_settings.h"
#include "core/ram_para_block.h"
#include "core/zuvrampara.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/setup/mode_preview.h"
#include "gui/text_fit.h"
#include "gui/usermodewindow.h"  // g_mode_select
#include "scaler/c331_osd_menu.h"

#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

CustomMode *g_custommode = nullptr;

namespace {


// Starts from the widget's own font, so only the size and weight change.
QFont modeFont(const QWidget *w, int size, bool bold = false)
{
    QFont f = w->font();
    f.setPointSize(size);
    f.setBold(bold);
    return f;
}

// The object name is what showSelected, lcd_para_init and language_changed later pass to
// findChild.
QLabel *formLabel(QWidget *parent, const char *name, const QRect &r, const QFont &font, const QString &style)
{
    QLabel *l = PageWidgets::plainLabel(parent, QString::fromLatin1(name), r, style);
    l->setFont(font);
    return l;
}

// The slot image of the selected slot as the page reads it (a delete still
// waiting for the block included).
const USER_MODE_SLOT &selectedSlot() { return GuiHandoff::userModes()[g_mode_select % RamPara::SLOT_COUNT]; }

// Takes an offset into the whole block and reads the slot image at that offset minus
// MODE_IMAGE_START, so the block's field constants work on a slot too. For example,
// MODE_IMAGE_START + 4 reads image bytes 4 and 5.
uint16_t slotU16(const USER_MODE_SLOT &slot, size_t blockOffset)
{
    return RamPara::getU16(slot.image(), blockOffset - RamPara::MODE_IMAGE_START);
}

// The slot's name in the name file, empty when it has none.
QString modeName(int slot)
{
    // The slot index from 0 is the id in the "usermode" list.
    ALIAS_PARA a;
    return get_json_alias_para(&a, "usermode", slot) ? QString::fromStdString(a.name) : QString();
}

// Counts from 1, as the comparisons with i + 1 and g_mode_select + 1 show.
int currentMode() { return BlockSettings::currentModeIndex(GuiHandoff::view()); }

} // namespace

// The current mode's tile has a 1px green border, the tile picked on this page a 2px green one,
// and any other tile a white one.
QString CustomMode::tileStyle() { return QStringLiteral("background-color: #212435;border:1px solid #FFFFFF;border-radius:5px;"); }
QString CustomMode::currentTileStyle()
{
    return QStringLiteral("background-color: #212435;border:1px solid #00D65B;border-radius:5px;");
}
QString CustomMode::selectedTileStyle()
{
    return QStringLiteral("background-color: #212435;border:2px solid #00D65B;border-radius:5px;");
}
// The highlight marks the action button pressed last; focusAction moves it.
QString CustomMode::actionStyle(bool highlighted)
{
    return highlighted
               ? QStringLiteral("background-color: #4777FF;color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);")
               : QStringLiteral("background-color: #212435;color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);");
}

// The order matters: buildForm creates the buttons and labels that are found by name afterwards,
// and g_mode_select is set before the tiles and details are drawn. Current mode 3 selects slot 2,
// and mode 0 falls back to slot 0. connectSlotsByName runs after the buttons exist, so
// on_Button_use_clicked and on_Button_delete_clicked bind to them.
CustomMode::CustomMode(QWidget *parent) : Page(PageId::CustomMode, g_custommode, this, parent)
{
    PageFrame::setup(this, QStringLiteral("CustomMode"));
    buildForm();
    const int mode = currentMode();
    g_mode_select = uint8_t(mode > 0 ? mode - 1 : 0);
    init();
    showSelected();
    button_focus = findChild<QPushButton *>(QStringLiteral("Button_use"));
    button_focus->setStyleSheet(actionStyle(true));
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void CustomMode::buildForm()
{
    setFont(modeFont(this, 30));
    const QString white = QString::fromLatin1(PageWidgets::kWhiteText);
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setGeometry(124, 15, 552, 42);
    title->setFont(modeFont(this, 18));
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(196, 68, 590, 410);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("#frame{border:1px solid rgb(133, 129, 153);}"));
    for (const char *name : {"Button_delete", "Button_use"}) {
        QPushButton *b = new QPushButton(frame);
        b->setObjectName(QString::fromLatin1(name));
        // Index 7 is the first letter after "Button_": 'd' puts Delete at x 310, and 'u' puts Use
        // at 450.
        b->setGeometry(name[7] == 'd' ? 310 : 450, 370, 120, 30);
        b->setFont(modeFont(this, 12));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(actionStyle(false));
    }
    formLabel(frame, "label", QRect(10, 10, 150, 100), font(), QStringLiteral("background-color: rgb(212, 252, 121);"));
    QLineEdit *line = new QLineEdit(frame);
    line->setObjectName(QStringLiteral("lineEdit"));
    // A disabled line edit one pixel high serves as the rule under the heading block.
    line->setGeometry(0, 118, 590, 1);
    line->setEnabled(false);
    line->setStyleSheet(QStringLiteral("border:1px solid rgb(133, 129, 153);"));
    const QFont small = modeFont(this, 12);
    formLabel(frame, "label_ID", QRect(170, 10, 54, 26), small, white);
    formLabel(frame, "label_name", QRect(170, 36, 171, 26), small, white);
    formLabel(frame, "label_LED", QRect(170, 62, 191, 26), small, white);
    formLabel(frame, "label_brightness", QRect(170, 88, 400, 26), small, white);
    // This pill is shown by lcd_para_init only when the selected slot is the current mode.
    QLabel *using_ = formLabel(frame, "label_using", QRect(225, 10, 88, 28), modeFont(this, 12, true),
                               QStringLiteral("background-color: rgb(0, 214, 91);\ncolor: rgb(255, 255, 255);\n"
                                              "border:0px groove gray;\nborder-radius:14px;"));
    using_->setAlignment(Qt::AlignCenter);
    // It starts hidden; image_para_init shows it in place of the details when the slot holds
    // nothing.
    formLabel(frame, "label_blank", QRect(30, 150, 180, 26), modeFont(this, 14), white)->hide();
}

// Rebuilds the whole tile column. Deleting the old scroll area takes its content and tiles with
// it, so the tile pointers are nulled first; otherwise zuv_button_mode_clicked would restyle a
// deleted frame. The content is a fixed 1440 px high, and tiles are 90 px apart.
void CustomMode::init()
{
    if (scroll)
        delete scroll;
    for (QFrame *&t : tiles)
        t = nullptr;
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mode_scroll"));
    scroll->setGeometry(2, 66, 190, 414);
    scroll->setWidgetResizable(true);
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:32px;background:#10101C;padding-top:0px;padding-bottom:0px;}"
        "QScrollBar::handle:vertical{width:32px;background-color:#D5D5D5;border-radius:14px;}"
        "QScrollBar::add-page:vertical {background:#10101C;}QScrollBar::sub-page:vertical {background:#10101C;}"));
    QWidget *content = new QWidget();
    content->setObjectName(QStringLiteral("mode_content"));
    content->setGeometry(0, 0, 157, 1440);
    content->setMinimumSize(100, 1440);
    badge = new QLabel(content);
    badge->setObjectName(QStringLiteral("mode_badge"));
    badge->hide();
    // font_ is the 10 pt font used by the preview labels in image_para_init.
    font_ = font();
    font_.setPointSize(10);
    const int current = currentMode();
    for (int i = 0; i < RamPara::SLOT_COUNT; ++i)
        buildTile(content, i, current);
    scroll->setWidget(content);
    scroll->show();
}

// Tile i sits at y = 2 + 90·i, so tile 3 is at y 272. The tile whose number i + 1 is the current
// mode gets the current style and the badge at its top right corner. The flat button over the tile
// is named with the bare slot index, which the click handler reads back.
void CustomMode::buildTile(QWidget *content, int i, int current)
{
    const int y = 2 + 90 * i;
    QFrame *tile = new QFrame(content);
    tile->setObjectName(QStringLiteral("tile%1").arg(i));
    tile->setGeometry(2, y, 150, 80);
    tile->setStyleSheet(current == i + 1 ? currentTileStyle() : tileStyle());
    tiles[i] = tile;
    if (current == i + 1) {
        badge->setStyleSheet(QStringLiteral("background-color: #00D65B;color: rgb(255, 255, 255);font: 18px;border-radius:5px;"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setGeometry(96, y, 56, 30);
        TextFit::setText(badge, GuiLanguage::text("使用中\u00AD", "Using", "Использовать", "sử dụng", "使用中\u00AD"));
        badge->show();
    }
    QLabel *number = PageWidgets::plainLabel(content, QStringLiteral("tile_number%1").arg(i), QRect(3, y + 1, 24, 24),
                                             QStringLiteral("background-color: #4777FF; color: #FFFFFF;border-radius:5px;"));
    number->setAlignment(Qt::AlignCenter);
    number->setText(QString::number(i + 1));
    QFont nameFont = font();
    nameFont.setPixelSize(20);
    QLabel *name = PageWidgets::plainLabel(content, QStringLiteral("tile_name%1").arg(i), QRect(27, y + 29, 100, 28),
                                           QStringLiteral("background-color: #212435;color: #FFFFFF"));
    name->setAlignment(Qt::AlignCenter);
    name->setFont(nameFont);
    // A name-file name is elided to the 100 px label; without one, the localized "MODE n" is
    // fitted instead.
    const QString alias = modeName(i);
    if (!alias.isEmpty())
        name->setText(QFontMetrics(nameFont).elidedText(alias, Qt::ElideRight, 100));
    else
        TextFit::setText(name, GuiLanguage::text("用户模式%1", "MODE %1", "Слот %1", "Chế độ %1", "用戶模式%1").arg(i + 1));
    QPushButton *button = PageWidgets::flatButton(content, QString::number(i), QRect(3, y + 1, 148, 78));
    connect(button, &QPushButton::clicked, this, &CustomMode::zuv_button_mode_clicked);
    // The badge was created before any tile, so it would otherwise lie beneath the widgets added
    // after it.
    badge->raise();
}

// Fills the heading block. The name is elided to the label's 171 px with its prefix included.
void CustomMode::lcd_para_init()
{
    const USER_MODE_SLOT &slot = selectedSlot();
    const int n = g_mode_select + 1;
    QLabel *name = frame->findChild<QLabel *>(QStringLiteral("label_name"));
    const QString prefix = GuiLanguage::text("名称:", "Name:", "Название:", "Tên:", "名稱:");
    const QString alias = modeName(g_mode_select);
    name->setText(!alias.isEmpty()
                      ? QFontMetrics(name->font()).elidedText(prefix + alias, Qt::ElideRight, 171)
                      : GuiLanguage::text("名称:用户模式%1", "Name:Mode%1", "Название:Слот%1", "Tên:Chế độ%1", "名稱:用戶模式%1")
                            .arg(n));
    TextFit::setText(frame->findChild<QLabel *>(QStringLiteral("label_LED")),
                     GuiLanguage::text("LED参数:%1x%2", "LED size:%1x%2", "Размер LED:%1x%2", "Kích thước LED:%1x%2",
                                       "LED參數:%1x%2")
                         .arg(slotU16(slot, RamPara::LED_WIDTH))
                         .arg(slotU16(slot, RamPara::LED_HEIGHT)));
    // The volume shows ON only when the audio window word names a real window and that window's
    // audio byte has bit 0x80 set. A word of WINDOW_COUNT or more shows OFF.
    const uint16_t audioWindow = slotU16(slot, RamPara::AUDIO_WINDOW);
    const bool volumeOn = audioWindow < RamPara::WINDOW_COUNT &&
                          (slot.image()[RamPara::window(audioWindow) + RamPara::WIN_AUDIO - RamPara::MODE_IMAGE_START] & 0x80);
    const QString picture =
        volumeOn ? GuiLanguage::text("亮度:%1 对比度:%2 音量:开启", "Bri:%1 CTRST:%2 Volume:ON",
                                     "Яркость:%1 Контраст:%2 Громкость:Вкл", "Độ sáng:%1 Tương phản:%2 Âm:Mở",
                                     "亮度:%1 對比度:%2 音量:開啟")
                 : GuiLanguage::text("亮度:%1 对比度:%2 音量:关闭", "Bri:%1 CTRST:%2 Volume:OFF",
                                     "Яркость:%1 Контраст:%2 Громкость:Откл", "Độ sáng:%1 Tương phản:%2 Âm:đóng",
                                     "亮度:%1 對比度:%2 音量:關閉");
    // Brightness and contrast are read as signed, so a stored 0xFFF6 shows as -10.
    TextFit::setText(frame->findChild<QLabel *>(QStringLiteral("label_brightness")),
                     picture.arg(int16_t(slotU16(slot, RamPara::BRIGHTNESS))).arg(int16_t(slotU16(slot, RamPara::CONTRAST))));
    frame->findChild<QLabel *>(QStringLiteral("label_using"))->setVisible(currentMode() == n);
}

void CustomMode::color_fill(QLabel *label, char index) { label->setStyleSheet(ModePreview::colorStyle(index)); }

// Rebuilds the preview from the selected slot. An unstored slot hides the LED and picture lines,
// shows the blank notice and gets no preview.
void CustomMode::image_para_init()
{
    if (preview)
        delete preview;
    const USER_MODE_SLOT &slot = selectedSlot();
    const bool saved = slot.stored();
    frame->findChild<QLabel *>(QStringLiteral("label_LED"))->setVisible(saved);
    frame->findChild<QLabel *>(QStringLiteral("label_brightness"))->setVisible(saved);
    frame->findChild<QLabel *>(QStringLiteral("label_blank"))->setVisible(!saved);
    if (!saved)
        return;
    preview = new QWidget(frame);
    preview->setObjectName(QStringLiteral("mode_preview"));
    preview->setGeometry(2, 120, 587, 244);
    preview->setMinimumSize(100, 244);
    const QString rowStyle = QStringLiteral("background-color: #10101C;color: #FFFFFF;");
    for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
        // Windows 0-2 form the left column and the rest start at x 290, with k as the row. Window
        // 4 gets k = 1, its number at (300, 54), its source line at (355, 51) and its rectangle
        // line at (355, 75), 470 px wide.
        const int k = w % 3;
        const int x = w < 3 ? 0 : 290;
        QLabel *number = PageWidgets::plainLabel(preview, QStringLiteral("win_number%1").arg(w),
                                                 QRect(10 + x, 6 + 48 * k, 45, 45), QString());
        number->setText(QString::number(w + 1));
        number->setAlignment(Qt::AlignCenter);
        number->setFont(font_);
        color_fill(number, char(w));
        QLabel *source = PageWidgets::plainLabel(preview, QStringLiteral("win_source%1").arg(w),
                                                 QRect(65 + x, 6 + 45 * k, 100, 20), rowStyle);
        source->setFont(font_);
        TextFit::setText(source, ModePreview::sourceLine(slot.image(), w));
        QLabel *rect = PageWidgets::plainLabel(preview, QStringLiteral("win_rect%1").arg(w),
                                               QRect(65 + x, 30 + 45 * k, w < 3 ? 200 : 470, 20), rowStyle);
        rect->setFont(font_);
        rect->setText(ModePreview::rectLine(slot.image(), w));
    }
    // Only the first entry of the caption file is shown.
    if (slot.caption() != 0) {
        // A caption file that is missing or does not parse shows no caption
        // lines; it is left where it is.
        OSD_LIST list;
        if (c331_osd_menu::get_json_omenu_para(ZuvRamPara::captionFilePath(g_mode_select).c_str(), &list)) {
            QFont small = font();
            small.setPixelSize(12);
            QLabel *values = PageWidgets::plainLabel(preview, QStringLiteral("caption_values"), QRect(10, 207, 570, 40),
                                                     QStringLiteral("background-color: #10101C;color: #FFFFFF;"));
            values->setFont(small);
            values->setText(ModePreview::captionValues(list[0]));
            QLabel *text = PageWidgets::plainLabel(preview, QStringLiteral("caption_text"), QRect(10, 150, 570, 56),
                                                   ModePreview::captionStyle(list[0]));
            text->setFont(small);
            text->setText(ModePreview::captionText(list[0]));
        }
    }
    preview->show();
}

void CustomMode::showSelected()
{
    // The ID counts from 1.
    TextFit::setText(frame->findChild<QLabel *>(QStringLiteral("label_ID")), QStringLiteral("ID:%1").arg(g_mode_select + 1));
    lcd_para_init();
    image_para_init();
}

void CustomMode::zuv_button_mode_clicked()
{
    QObject *button = sender();
    if (!button)
        return;
    // A name that is not a number gives 0 from toInt. The range check then stops any name outside
    // the slots from indexing tiles.
    const int slot = button->objectName().toInt();
    if (slot < 0 || slot >= RamPara::SLOT_COUNT)
        return;
    // The previous pick goes back to the plain tile style, whichever style it had before.
    if (tiles[g_mode_select % RamPara::SLOT_COUNT])
        tiles[g_mode_select % RamPara::SLOT_COUNT]->setStyleSheet(tileStyle());
    g_mode_select = uint8_t(slot);
    tiles[slot]->setStyleSheet(selectedTileStyle());
    showSelected();
}

// At most one action button carries the highlight at a time.
void CustomMode::focusAction(QPushButton *button)
{
    if (button_focus)
        button_focus->setStyleSheet(actionStyle(false));
    button_focus = button;
    button->setStyleSheet(actionStyle(true));
}

// The highlight moves even when the slot is empty and nothing is written.
void CustomMode::on_Button_use_clicked()
{
    focusAction(findChild<QPushButton *>(QStringLiteral("Button_use")));
    const USER_MODE_SLOT &slot = selectedSlot();
    if (!slot.stored())
        return;
    // The slot image and the mode number land together; the refresh that
    // follows the scaler's pass rebuilds the page.
    GuiHandoff::write(GuiHandoff::Fields()
                          .bytes(RamPara::MODE_IMAGE_START, slot.image(), RamPara::MODE_IMAGE_SIZE)
                          .u16(RamPara::CURRENT_MODE, uint16_t(g_mode_select + 1)));
}

void CustomMode::on_Button_delete_clicked()
{
    focusAction(findChild<QPushButton *>(QStringLiteral("Button_delete")));
    if (!selectedSlot().stored())
        return;
    // The slot is cleared under para_mutex now, or by a later tick while
    // another thread holds the block (the page shows it cleared meanwhile);
    // its file and caption copy are removed once it is.
    const int slot = g_mode_select % RamPara::SLOT_COUNT;
    GuiHandoff::writeSlots([slot](USER_MODE_SLOT *modes) { return BlockSettings::clearModeSlot(modes[slot]); },
                           [slot](bool caption) { ZuvRamPara::pInstance()->mode_file_remove(slot, caption); });
    // The labels are redrawn at once from selectedSlot, which already reflects a delete still
    // waiting for the block.
    lcd_para_init();
    image_para_init();
}

// After the base page's update, the tiles and details are rebuilt only when the live and shadow
// copies differ in the current mode number. The rebuild moves the badge and the current-tile style
// to the new mode.
void CustomMode::syncUpdate(int event)
{
    Page::syncUpdate(event);
    const GuiHandoff::Copy &c = GuiHandoff::copy();
    if (c.live.u16(RamPara::CURRENT_MODE) == c.shadow.u16(RamPara::CURRENT_MODE))
        return;
    init();
    lcd_para_init();
    image_para_init();
}

// Only the title, the action buttons, the pill and the blank notice change here. Tile names and
// detail lines keep the language they were built in until the next rebuild.
void CustomMode::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("用户模式", "User mode", "Слот", "Chế độ người dùng", "用戶模式"));
    TextFit::setText(findChild<QPushButton *>(QStringLiteral("Button_delete")),
                     GuiLanguage::text("删除", "Delete", "Удалить", "Xoá bỏ", "删除"));
    TextFit::setText(findChild<QPushButton *>(QStringLiteral("Button_use")),
                     GuiLanguage::text("调用", "Invoke", "Вызвать", "Dùng", "調用"));
    TextFit::setText(frame->findChild<QLabel *>(QStringLiteral("label_using")),
                     GuiLanguage::text("使用中\u00AD", "Using", "Использовать", "sử dụng", "使用中\u00AD"));
    TextFit::setText(frame->findChild<QLabel *>(QStringLiteral("label_blank")),
                     GuiLanguage::text("未保存用户模式数据", "Usermode does not exist", "Данные не сохранены",
                                       "Chế độ không được lưu", "未保存用戶模式數據"));
}
