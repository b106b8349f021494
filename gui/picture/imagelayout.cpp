/*
 * Edits one of six windows at a time. The strip at the top holds one tile per window; clicking a
 * tile sets cur_image. image_para_update then fills the fields, mirror icons and combos from that
 * window's record (record()) in GuiHandoff::view(). Every change goes out at once as a
 * GuiHandoff::write of the words it touches. A rectangle field opens the shared keypad through
 * show_numberkeyboard_ui and askNumber, and the keypad answers through confirmString. syncUpdate
 * rebuilds the strip only when the language variant, or a window's on or source word, differs
 * between live and shadow.
 */
#include "gui/picture/imagelayout.h"

#include "core/zuvrampara.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/my_lineedit.h"
#include "gui/number_entry.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/picture/inputchoose.h"
#include "gui/picture/source_list.h"
#include "gui/text_fit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

ImageLayout *g_imagelayout = nullptr;

namespace {

const char kLayoutField[] = "color: rgb(255, 255, 255);\nbackground-color: rgb(33, 36, 53);";
const char kLayoutBoxed[] = "color: rgb(255, 255, 255);\nborder:1px solid rgb(255, 255, 255);";
const char kCombo[] =
    "QComboBox { color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255); }\n"
    "QComboBox QAbstractItemView::item { color: rgb(255, 255, 255); min-height: 35px; min-width: 60px; }";
// The look of the hidden button pressed last (see moveFocus).
const char kFocusStyle[] = "background-color: #4777FF;color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);";

// The point-to-point bit of the window's flags word.
constexpr uint16_t kP2pBit = 0x0100;
// The mode word for each P2P combo entry: entry 1 writes 0, entry 2 writes 8, entry 3 writes 9.
constexpr uint16_t kP2pMode[4] = {0, 0, 8, 9};  // entry 0 keeps the mode word

enum RectField { kRectX, kRectY, kRectW, kRectH };
// Object names of the four fields. kFieldName[f] + 9 skips "lineEdit_" and leaves the letter used
// as the keypad title, for example "W".
const char *const kFieldName[4] = {"lineEdit_X", "lineEdit_Y", "lineEdit_W", "lineEdit_H"};

QFont layoutFont(int size)
{
    QFont f;
    f.setPointSize(size);
    return f;
}

QLabel *layoutLabel(QWidget *page, const char *name, const QRect &r, const char *text,
                   Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    QLabel *l = PageWidgets::plainLabel(page, QString::fromLatin1(name), r, QString::fromLatin1(PageWidgets::kWhiteText));
    l->setFont(layoutFont(14));
    l->setAlignment(align);
    l->setText(QString::fromUtf8(text));
    return l;
}

QPushButton *iconButton(QWidget *page, const char *name, const QRect &r, const QSize &icon)
{
    QPushButton *b = new QPushButton(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(icon);
    return b;
}

QComboBox *combo(QWidget *page, const char *name, const QRect &r)
{
    QComboBox *c = new QComboBox(page);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(r);
    c->setFont(layoutFont(14));
    c->setStyleSheet(QString::fromLatin1(kCombo));
    c->setView(new QListView(c));
    return c;
}

// The combo's font: its own size, or the largest smaller one in which every
// entry fits beside the arrow.
void fitEntries(QComboBox *c, int pointSize)
{
    QFont f = c->font();
    const int room = c->width() - 32;
    // Tries the given size, then one point less each time down to 9. When nothing fits at 9, the
    // loop ends at 8 without measuring. Example: the P2P combo is 165 px wide, which leaves 133 px
    // of room.
    for (f.setPointSize(pointSize); f.pointSize() > 8; f.setPointSize(f.pointSize() - 1)) {
        const QFontMetrics m(f);
        int widest = 0;
        for (int i = 0; i < c->count(); ++i)
            widest = std::max(widest, m.horizontalAdvance(c->itemText(i)));
        if (widest <= room)
            break;
    }
    c->setFont(f);
}

// The name of the window's input; empty when its source names no input.
QString inputNameOf(const RAM_PARA_BLOCK &b, int window)
{
    return SourceList::inputName(SourceList::windowSource(b, window).input);
}

QString offTileText() { return GuiLanguage::text("未开启", "Close", "Откл", "Đóng", "未開啟"); }
QString stateCaption() { return GuiLanguage::text("画面状态:", "Image state:", "Состояние:", "Trạng thái:", "畫麵狀態:"); }
QString onWord() { return GuiLanguage::text("开启", "ON", "Вкл", "Mở", "開啟"); }
QString offWord() { return GuiLanguage::text("关闭", "OFF", "Откл", "Đóng", "關閉"); }

} // namespace

ImageLayout::ImageLayout(QWidget *parent) : Page(PageId::ImageLayout, g_imagelayout, this, parent)
{
    // The form is built before connectSlotsByName, so the mirror, state, combo and button slots
    // find their objects by name.
    buildForm();
    QMetaObject::connectSlotsByName(this);
    comboBox->hide();
    findChild<QLabel *>(QStringLiteral("label_backup"))->hide();
    // Cancel starts as the focused hidden button, so moveFocus always has a previous button to
    // restyle.
    focus_button = Button_cancel;
    focus_button->setStyleSheet(QStringLiteral("background-color: #4777FF;color: #FFFFFF"));
    // The texts and the P2P entries come before image_para_update, which selects among them.
    language_changed();
    image_init();
    image_para_update();
    // Each rectangle field's send_show opens the keypad for that field.
    for (My_lineEdit *e : lineEdit)
        connect(e, &My_lineEdit::send_show, this, &ImageLayout::show_numberkeyboard_ui);
    Button_cancel->hide();
    Button_ok->hide();
}

void ImageLayout::buildForm()
{
    PageFrame::setup(this, QStringLiteral("ImageLayout"));
    setFont(layoutFont(12));
    // The title label made by PageFrame::setup, restyled here.
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText));
    title->setFont(layoutFont(18));

    QFrame *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(0, 165, 800, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("border:1px solid rgb(133, 129, 153);"));

    image_name = layoutLabel(this, "image_name", QRect(20, 185, 230, 28), "XX");
    image_state = layoutLabel(this, "image_state", QRect(20, 225, 155, 28), "XX");
    image_source = layoutLabel(this, "image_source", QRect(270, 185, 220, 28), "XXX");
    layoutLabel(this, "label_backup", QRect(511, 230, 100, 28), "热备份", Qt::AlignRight | Qt::AlignVCenter);
    // Left edges of the X, Y, W and H fields, each beside its label.
    const int fieldX[4] = {53, 246, 446, 646};
    layoutLabel(this, "label_X", QRect(20, 325, 20, 28), "X");
    layoutLabel(this, "label_Y", QRect(213, 325, 20, 28), "Y");
    layoutLabel(this, "label_W", QRect(370, 325, 70, 28), "宽", Qt::AlignCenter);
    layoutLabel(this, "label_H", QRect(570, 325, 70, 28), "高", Qt::AlignCenter);
    for (int f = 0; f < 4; ++f) {
        My_lineEdit *e = new My_lineEdit(this);
        e->setObjectName(QString::fromLatin1(kFieldName[f]));
        e->setGeometry(fieldX[f], 320, 100, 40);
        e->setFont(layoutFont(14));
        e->setStyleSheet(QString::fromLatin1(kLayoutField));
        e->setAlignment(Qt::AlignCenter);
        // Read-only. The page sets the text, from the record or from a keypad entry that passed
        // its checks.
        e->setReadOnly(true);
        lineEdit[f] = e;
    }
    layoutLabel(this, "label_mirror", QRect(20, 380, 120, 28), "镜像");

    auto formButton = [this](const char *name, int x) {
        QPushButton *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 426, 120, 45);
        b->setFont(layoutFont(15));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QString::fromLatin1(kLayoutBoxed));
        return b;
    };
    Button_cancel = formButton("Button_cancel", 195);
    Button_ok = formButton("Button_ok", 425);

    for (int m = 0; m < 4; ++m) {
        // Named mirror1 to mirror4 to match on_mirror1_clicked to on_mirror4_clicked.
        const QByteArray name = "mirror" + QByteArray::number(m + 1);
        mirror[m] = iconButton(this, name.constData(), QRect(150 + 78 * m, 370, 48, 48), QSize(48, 48));
        GuiLanguage::setIcon(mirror[m], GuiLanguage::png(QStringLiteral("mirror%1_off").arg(m + 1)), QSize(48, 48));
    }
    button_state = iconButton(this, "button_state", QRect(195, 223, 70, 32), QSize(70, 32));
    comboBox = combo(this, "comboBox", QRect(626, 225, 150, 40));
    // The index in this combo is the backup word that is written and shown: 0 for the first entry,
    // 6 for EXT.
    for (const char *e : {"无", "HDMI1", "HDMI2", "HDMI3", "HDMI4", "DVI", "EXT"})
        comboBox->addItem(QString::fromUtf8(e));
    QPushButton *source = iconButton(this, "Button_source_select", QRect(490, 174, 50, 50), QSize(32, 32));
    GuiLanguage::setIcon(source, GuiLanguage::png(QStringLiteral("page_change")), QSize(32, 32));
    layoutLabel(this, "label_P2P", QRect(20, 270, 230, 28), "点对点");
    comboBox_P2P = combo(this, "comboBox_P2P", QRect(260, 265, 165, 40));
}

// Offset of the edited window's record in the parameter block. Every field offset below is added
// to it.
size_t ImageLayout::record() const { return RamPara::window(cur_image); }

// --- the window strip -------------------------------------------------------------

void ImageLayout::image_init()
{
    if (image_frame) {
        // A tile button of the old strip may be what is being handled.
        image_frame->hide();
        image_frame->deleteLater();
    }
    image_frame = new QFrame(this);
    image_frame->setObjectName(QStringLiteral("image_frame"));
    image_frame->setGeometry(0, 65, 800, 95);
    select_frame = new QFrame(image_frame);
    select_frame->setObjectName(QStringLiteral("select_frame"));
    select_frame->setStyleSheet(QStringLiteral("border:2px solid rgb(255,171,84);"));
    // The select frame sits 3 px left of its tile: cur_image 2 gives 277, against the tile at 280.
    select_frame->setGeometry(130 * cur_image + 17, 0, 126, 96);
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    // The strip shows a window's source only while its on word is exactly 1
    // (window 1 always).
    bool shown[6];
    for (int w = 0; w < 6; ++w)
        shown[w] = w == 0 || b.u16(RamPara::window(w) + RamPara::WIN_ON) == 1;
    for (int w = 0; w < 6; ++w) {
        PageWidgets::windowTile(image_frame, w, w, &image_label[w]);
        if (shown[w])
            TextCreate(w);
        else
            TextFit::setText(image_label[w], offTileText());
        // Created after the tile, so it lies on top and receives the press. Its name is the window
        // index that zuv_image_button_clicked reads back.
        QPushButton *button = PageWidgets::flatButton(image_frame, QString::number(w), QRect(130 * w + 20, 3, 120, 90));
        connect(button, &QPushButton::clicked, this, &ImageLayout::zuv_image_button_clicked);
    }
    image_frame->show();
}

void ImageLayout::TextCreate(int window)
{
    if (window < 0 || window > 5 || !image_label[window])
        return;
    TextFit::setText(image_label[window], inputNameOf(GuiHandoff::view(), window));
}

void ImageLayout::zuv_image_button_clicked()
{
    QWidget *button = qobject_cast<QWidget *>(sender());
    bool ok = false;
    // The sender's name is the window index 0..5; anything else is ignored.
    const int w = button ? button->objectName().toInt(&ok) : -1;
    if (!ok || w < 0 || w > 5)
        return;
    cur_image = uint8_t(w);
    image_para_update();
    // Same placement as in image_init: 3 px left of the clicked tile.
    select_frame->setGeometry(button->x() - 3, 0, 126, 96);
}

// --- the edited window --------------------------------------------------------------

void ImageLayout::showState(bool on)
{
    // cur_state remembers the shown state for the next press of the state button.
    cur_state = on ? 1 : 0;
    TextFit::setText(image_state, stateCaption() + (on ? onWord() : offWord()));
    GuiLanguage::setIcon(button_state, GuiLanguage::png(on ? QStringLiteral("button_on") : QStringLiteral("button_off")),
                         QSize(70, 32));
}

void ImageLayout::image_para_update()
{
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    const size_t r = record();
    // Here a window counts as on for any non-zero on word.
    showState(cur_image == 0 || b.u16(r + RamPara::WIN_ON) != 0);
    // Window 1 has no switch, so its button is hidden.
    button_state->setVisible(cur_image != 0);

    const QString caption = GuiLanguage::text("名称:", "Name:", "Название:", "Tên:", "名稱:");
    // The window's alias from the source list. The fallback number is cur_image + 1, so cur_image
    // 2 gives image3 in English.
    QString name = SourceList::alias("win", cur_image, image_name->font(), 60);
    if (name.isEmpty())
        name = GuiLanguage::text("画面%1", "image%1", "Канал%1", "Hình ảnh%1", "畫麵%1").arg(cur_image + 1);
    show_text = caption + name;
    TextFit::setText(image_name, show_text);
    TextFit::setText(image_source, GuiLanguage::text("信源:", "Source:", "Источник:", "Nguồn tín hiệu:", "信源:") +
                                       inputNameOf(b, cur_image));

    const uint16_t words[4] = {b.u16(r + RamPara::WIN_X), b.u16(r + RamPara::WIN_Y), b.u16(r + RamPara::WIN_W),
                               b.u16(r + RamPara::WIN_H)};
    const uint16_t backup = b.u16(r + RamPara::WIN_BACKUP);
    const int mirrorMode = b.u16(r + RamPara::WIN_MIRROR);
    const int entry = p2pEntry(b.u16(r + RamPara::WIN_FLAGS), b.u16(r + RamPara::WIN_DBD_MODE));
    // Showing the record is no choice of the operator's: the combos stay quiet.
    {
        const QSignalBlocker quiet(comboBox);
        // A backup word past the entries (7 or more) clears the selection instead of picking one.
        comboBox->setCurrentIndex(backup < comboBox->count() ? int(backup) : -1);
    }
    for (int f = 0; f < 4; ++f)
        lineEdit[f]->setText(QString::number(words[f]));
    mirror_select(mirrorMode);
    // An unknown P2P mode (-1) leaves the combo on whatever entry it shows.
    if (entry >= 0) {
        const QSignalBlocker quiet(comboBox_P2P);
        comboBox_P2P->setCurrentIndex(entry);
    }
}

void ImageLayout::syncUpdate(int event)
{
    // Page::syncUpdate re-translates the page after a language change.
    const int variant = GuiLanguage::variant();
    Page::syncUpdate(event);
    bool rebuild = variant != GuiLanguage::variant();
    const GuiHandoff::Copy &c = GuiHandoff::copy();
    // Stops at the first window whose on or source word differs between live and shadow; only then
    // is the strip rebuilt.
    for (int w = 0; w < 6 && !rebuild; ++w)
        for (size_t f : {RamPara::WIN_ON, RamPara::WIN_SOURCE})
            rebuild = rebuild || c.live.u16(RamPara::window(w) + f) != c.shadow.u16(RamPara::window(w) + f);
    if (rebuild)
        image_init();
    // The edited window is refreshed on every call.
    image_para_update();
}

void ImageLayout::returnedFrom(PageId::Value)
{
    // A page that returns here can leave new texts and sources, so the page re-translates, refills
    // the fields and rebuilds the strip.
    language_changed();
    image_para_update();
    image_init();
}

// --- on and off -------------------------------------------------------------------

void ImageLayout::on_button_state_clicked()
{
    if (cur_image == 0)
        return;  // window 1 cannot be switched off here
    const int w = cur_image;
    // cur_state 0 means the window is shown as off, so a press turns it on, and the reverse.
    const bool on = cur_state == 0;
    showState(on);
    // Writes 1 or 0. 1 is also the value the strip needs before it shows the window's source.
    GuiHandoff::write(GuiHandoff::Fields().u8(record() + RamPara::WIN_ON, on ? 1 : 0));
    if (on)
        TextCreate(w);
    else
        TextFit::setText(image_label[w], offTileText());
}

// --- geometry ------------------------------------------------------------------------

bool ImageLayout::fitsAlong(uint16_t position, uint16_t size, uint16_t extent)
{
    // Summed in 32 bits, so 65000 + 1000 is 66000, not a wrapped 464, and a huge size is refused.
    // Example: 1800 + 200 = 2000 against 1920 fails.
    return uint32_t(position) + size <= extent;
}

bool ImageLayout::fitsCanvas(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t canvasW, uint16_t canvasH)
{
    return fitsAlong(x, w, canvasW) && fitsAlong(y, h, canvasH);
}

void ImageLayout::show_numberkeyboard_ui(QString)
{
    My_lineEdit *field = qobject_cast<My_lineEdit *>(sender());
    // Only the page's own four fields open the keypad; the keypad title is the field's letter.
    for (int f = 0; f < 4; ++f)
        if (field == lineEdit[f])
            PageWidgets::askNumber(this, field, QString::fromLatin1(kFieldName[f] + 9));
}

bool ImageLayout::readRectangle(uint16_t v[4]) const
{
    // Fails if any field holds text that is not a number in 0..65535.
    for (int f = 0; f < 4; ++f)
        if (!NumberEntry::parseU16(lineEdit[f]->text(), &v[f]))
            return false;
    return true;
}

void ImageLayout::writeRectangle(const uint16_t v[4])
{
    const size_t r = record();
    // All four words go out in one write, even when only one of them changed.
    GuiHandoff::write(GuiHandoff::Fields()
                          .u16(r + RamPara::WIN_X, v[kRectX])
                          .u16(r + RamPara::WIN_Y, v[kRectY])
                          .u16(r + RamPara::WIN_W, v[kRectW])
                          .u16(r + RamPara::WIN_H, v[kRectH]));
}

void ImageLayout::confirmString(QString text)
{
    // The keypad answers only the page that asked; the field must be one of
    // this page's own four.
    int edited = -1;
    // Finds which field the keypad edited. A g_lineedit of another page leaves -1, and the entry
    // is dropped.
    for (int f = 0; f < 4; ++f)
        if (g_lineedit == lineEdit[f])
            edited = f;
    uint16_t v[4];
    uint16_t typed = 0;
    // The other three values come from the fields as they stand.
    if (edited < 0 || !NumberEntry::parseU16(text, &typed) || !readRectangle(v))
        return;
    v[edited] = typed;
    // The entry is checked with its own pair only: X and W against the
    // canvas width, Y and H against its height.
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    const bool across = edited == kRectX || edited == kRectW;
    // Example with a canvas 1920 wide: X 1000 and a typed W of 1000 give 2000 > 1920, which is
    // refused. W 920 gives exactly 1920, which is taken.
    const bool fits = across ? fitsAlong(v[kRectX], v[kRectW], b.u16(RamPara::LED_WIDTH))
                             : fitsAlong(v[kRectY], v[kRectH], b.u16(RamPara::LED_HEIGHT));
    if (!fits)
        return;  // past the canvas: refused, the field keeps its text
    // The field shows the number only once it passes; then all four words are written.
    lineEdit[edited]->setText(QString::number(typed));
    writeRectangle(v);
}

// --- mirror, point-to-point, hot backup ---------------------------------------------

void ImageLayout::mirror_select(int mode)
{
    // Only modes 0..3 have icons; any other mode leaves the icons as they are.
    if (mode < 0 || mode > 3)
        return;
    for (int m = 0; m < 4; ++m)
        GuiLanguage::setIcon(mirror[m], GuiLanguage::png(QStringLiteral("mirror%1_%2").arg(m + 1).arg(QLatin1String(m == mode ? "on" : "off"))),
                             QSize(48, 48));
}

void ImageLayout::chooseMirror(int mode)
{
    const size_t field = record() + RamPara::WIN_MIRROR;
    // Pressing the mode already stored writes nothing.
    if (GuiHandoff::view().u8(field) == mode)
        return;
    mirror_select(mode);
    GuiHandoff::write(GuiHandoff::Fields().u8(field, uint8_t(mode)));
}

void ImageLayout::on_mirror1_clicked() { chooseMirror(0); }
void ImageLayout::on_mirror2_clicked() { chooseMirror(1); }
void ImageLayout::on_mirror3_clicked() { chooseMirror(2); }
void ImageLayout::on_mirror4_clicked() { chooseMirror(3); }

int ImageLayout::p2pEntry(uint16_t flags, uint16_t mode)
{
    // With the bit clear the entry is 0, whatever the mode word holds. With the bit set, modes 0,
    // 8 and 9 give entries 1, 2 and 3, and any other mode gives -1.
    if (!(flags & kP2pBit))
        return 0;
    switch (mode) {
    case 0: return 1;
    case 8: return 2;
    case 9: return 3;
    default: return -1;
    }
}

// Example: entry 2 sets bit 0x0100 in the flags and writes mode 8.
void ImageLayout::p2pWords(int entry, uint16_t *flags, uint16_t *mode)
{
    // Entry 0 only clears the bit; the mode word keeps its value.
    if (entry == 0) {
        *flags = uint16_t(*flags & ~kP2pBit);
        return;
    }
    *flags = uint16_t(*flags | kP2pBit);
    *mode = kP2pMode[entry];
}

void ImageLayout::on_comboBox_P2P_currentIndexChanged(int index)
{
    // Only indexes that have a kP2pMode entry are taken.
    if (index < 0 || index > 3)
        return;
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    const size_t r = record();
    const uint16_t oldFlags = b.u16(r + RamPara::WIN_FLAGS), oldMode = b.u16(r + RamPara::WIN_DBD_MODE);
    uint16_t flags = oldFlags, mode = oldMode;
    p2pWords(index, &flags, &mode);
    // Choosing the entry already stored writes nothing.
    if (flags == oldFlags && mode == oldMode)
        return;
    GuiHandoff::write(GuiHandoff::Fields().u16(r + RamPara::WIN_FLAGS, flags).u16(r + RamPara::WIN_DBD_MODE, mode));
}

void ImageLayout::on_comboBox_currentIndexChanged(int index)
{
    // -1 means no entry is selected, and nothing is written.
    if (index < 0)
        return;
    GuiHandoff::write(GuiHandoff::Fields().u8(record() + RamPara::WIN_BACKUP, uint8_t(index)), 0);
}

// --- the hidden buttons, the source page ---------------------------------------------

void ImageLayout::moveFocus(QPushButton *pressed)
{
    // Gives the previous button its boxed look back before the new one gets the focus look.
    focus_button->setStyleSheet(QString::fromLatin1(kLayoutBoxed));
    focus_button = pressed;
    focus_button->setStyleSheet(QString::fromLatin1(kFocusStyle));
}

void ImageLayout::on_Button_cancel_clicked() { moveFocus(Button_cancel); }

void ImageLayout::on_Button_ok_clicked()
{
    moveFocus(Button_ok);
    // The same checks as a typed entry.
    uint16_t v[4];
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    // Here all four values are checked together: X with W against the width, and Y with H against
    // the height.
    if (!readRectangle(v) || !fitsCanvas(v[kRectX], v[kRectY], v[kRectW], v[kRectH], b.u16(RamPara::LED_WIDTH), b.u16(RamPara::LED_HEIGHT)))
        return;
    writeRectangle(v);
}

void ImageLayout::on_Button_source_select_clicked()
{
    // An InputChoose that already exists is run again over this page; otherwise one is created.
    // Either way, Back returns here and calls returnedFrom.
    if (g_inputchoose)
        PageFrame::openOver(g_inputchoose, PageId::ImageLayout);
    else
        PageFrame::open(g_inputchoose, PageId::ImageLayout);
}

// --- texts ---------------------------------------------------------------------------

void ImageLayout::language_changed()
{
    // Texts are found by object name. They replace the Chinese texts that the form was built with.
    static const PageWidgets::Text texts[] = {
        {"label_title", "画面布局", "Screen layout", "Расположение", "Bố cục màn hình", "畫麵佈局"},
        {"label_P2P", "点对点", "DBD", "Пиксель к пикселю", "Điểm tới điểm", "點對點"},
        {"label_W", "宽", "W", "Ширина", "Rộng", "寬"},
        {"label_H", "高", "H", "Высота", "Cao", "高"},
        {"label_mirror", "镜像", "mirror", "Отражение", "Ảnh phản chiếu", "鏡像"},
        {"Button_cancel", "取消", "Cancle", "Отмена", "Hủy bỏ", "取消"},
        {"Button_ok", "确定", "OK", "OK", "Đồng ý", "確定"},
    };
    PageWidgets::setTexts(this, texts);
    // Refilled quietly: passing through empty and entry 0 is no choice of the
    // operator's and writes nothing; the entry follows the record again.
    const QSignalBlocker quiet(comboBox_P2P);
    comboBox_P2P->clear();
    comboBox_P2P->setView(new QListView(comboBox_P2P));
    comboBox_P2P->addItem(GuiLanguage::text("点对点关闭", "OFF", "Откл", "Đóng", "點對點關閉"));
    comboBox_P2P->addItem(GuiLanguage::text("点对点开启", "ON", "Вкл", "Mở", "點對點開啟"));
    comboBox_P2P->addItem(GuiLanguage::text("HD3,HD4水平拼接", "HD3,HD4 Hor", "Гор HD3,HD4", "Nối ngang HD3,HD4", "HD3,HD4水平拼接"));
    comboBox_P2P->addItem(GuiLanguage::text("HD3,HD4垂直拼接", "HD3,HD4 Ver", "Вер HD3,HD4", "Ghép dọc HD3,HD4", "HD3,HD4垂直拼接"));
    // Fitted after the entries are in, since the widest entry decides the size.
    fitEntries(comboBox_P2P, 14);
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    const int entry = p2pEntry(b.u16(record() + RamPara::WIN_FLAGS), b.u16(record() + RamPara::WIN_DBD_MODE));
    // An unknown mode (-1) shows entry 0. The blocker keeps this from writing to the record.
    comboBox_P2P->setCurrentIndex(entry >= 0 ? entry : 0);
}
