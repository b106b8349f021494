/*
 * Edits the EDID triple (width, height, rate) of one input, stored in the shared parameter block.
 * Picking an input column rebuilds the summary frame via source_init. The summary's button fills
 * and opens the hidden edit box. OK writes the triple through GuiHandoff::write and rebuilds the
 * summary. The W and H fields reach the number keypad through askNumber, and values come back
 * through confirmString. syncUpdate rebuilds the summary only when the current input's EDID bytes
 * differ between the live and shadow copies.
 */
#include "gui/system/edidset.h"

#include "core/block_settings.h"
#include "core/zuvrampara.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/my_lineedit.h"
#include "gui/number_entry.h"
#include "gui/numberkeyboard.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/picture/source_list.h"
#include "gui/text_fit.h"
#include "ui_edidset.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <cstring>

// Null until a page is built; the Page base receives it together with this page.
EDIDset *g_edidset = nullptr;

namespace {

// The stored triple of an input: width, height, rate.
struct Triple {
    uint16_t width, height, rate;
};

// Reads a snapshot of the block from GuiHandoff::view and takes the three 16-bit values at offsets
// 0, 2 and 4 from the input's EDID request start.
Triple stored(int input)
{
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    const size_t r = RamPara::edidRequest(input);
    return {b.u16(r), b.u16(r + 2), b.u16(r + 4)};
}

} // namespace

EDIDset::EDIDset(QWidget *parent) : Page(PageId::EDIDset, g_edidset, this, parent), ui(new Ui::EDIDset)
{
    ui->setupUi(this);
    GuiLanguage::setIcon(ui->Button_back, GuiLanguage::png(QStringLiteral("back")), QSize(32, 32));
    // Passed to inputRow in this order: HDMI1..4, DVI, EXT.
    QLabel *pictures[6] = {ui->label_HDMI1, ui->label_HDMI2, ui->label_HDMI3, ui->label_HDMI4, ui->label_DVI, ui->label_EXT};
    // Plain text keeps input names and typed values from being read as rich text.
    for (QLabel *l : findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);
    mark_frame = PageWidgets::inputRow(this, pictures, QStringLiteral("mark_frame"));
    input_init();
    // font_ must be set before source_init, because the summary box is built with it.
    font_ = font();
    font_.setPointSize(12);
    source_init();
    ui->frame_add->hide();
    // The three buttons are created before language_changed, which sets their texts, and they stay
    // hidden until the summary's button is pressed.
    button_delete = PageWidgets::formButton(this, QStringLiteral("button_delete"));
    button_cancel = PageWidgets::formButton(this, QStringLiteral("button_cancel"));
    button_ok = PageWidgets::formButton(this, QStringLiteral("button_ok"));
    connect(button_ok, &QPushButton::clicked, this, &EDIDset::zuv_button_ok_clicked);
    connect(button_cancel, &QPushButton::clicked, this, &EDIDset::zuv_button_cancel_clicked);
    connect(button_delete, &QPushButton::clicked, this, &EDIDset::zuv_button_delete_clicked);
    // The keypad answers this page through confirmString when this page asked.
    connect(ui->lineEdit_W, &My_lineEdit::send_show, this, &EDIDset::show_numberkeyboard_ui);
    connect(ui->lineEdit_H, &My_lineEdit::send_show, this, &EDIDset::show_numberkeyboard_ui);
    language_changed();
}

EDIDset::~EDIDset() { delete ui; }

void EDIDset::input_init()
{
    QPushButton *buttons[6];
    PageWidgets::columnButtons(this, buttons);
    for (QPushButton *b : buttons)
        connect(b, &QPushButton::clicked, this, &EDIDset::zuv_button_input_clicked);
}

void EDIDset::zuv_button_input_clicked()
{
    // A sender that is not one of the column buttons gives a negative column and is ignored.
    const int k = PageWidgets::columnOf(sender());
    if (k < 0)
        return;
    current_input = uint8_t(PageWidgets::kColumnInput[k]);
    input_name = SourceList::inputName(current_input);
    mark_frame->setGeometry(PageWidgets::markAt(k));
    source_init();
    // Closing the box keeps values shown for the previous input from being saved to the new one,
    // since OK reads current_input when it is clicked.
    closeEditBox();
}

void EDIDset::source_init()
{
    if (source_frame) {
        // The summary's button may be what is being handled.
        source_frame->hide();
        // deleteLater defers the deletion to the event loop. The QPointer then turns null on its
        // own, but by then it already holds the new frame.
        source_frame->deleteLater();
    }
    source_frame = new QFrame(this);
    source_frame->setObjectName(QStringLiteral("frame_source"));
    source_frame->setGeometry(20, 152, 770, 240);
    source_frame->setStyleSheet(QStringLiteral("#frame_source{border:1px solid rgb(71, 119, 255);}"));
    const PageWidgets::Box box =
        PageWidgets::summaryBox(source_frame, QPoint(10, 15), current_input == 1, font_, QStringLiteral("source_name"),
                                QStringLiteral("source_timing"), QStringLiteral("source_button"));
    const Triple t = stored(current_input);
    TextFit::setText(box.name, input_name);
    // The int16_t casts make stored values above 32767 print as negative; for example, 65535 shows
    // as -1. A typical triple prints as "1920x1080@60Hz".
    TextFit::setText(box.size, QString::asprintf("%dx%d@%dHz", int16_t(t.width), int16_t(t.height), int16_t(t.rate)));
    connect(box.button, &QPushButton::clicked, this, &EDIDset::zuv_button_source_clicked);
    // Lowered below its siblings so the edit box, raised when opened, covers it.
    source_frame->lower();
    source_frame->show();
}

void EDIDset::zuv_button_source_clicked()
{
    const Triple t = stored(current_input);
    TextFit::setText(ui->label_edid_source,
                     GuiLanguage::text("EDID信源:", "EDID source:", "Источник EDID:", "Tín hiệu EDID:", "EDID信源:") +
                         input_name);
    ui->lineEdit_W->setText(QString::asprintf("%d", int16_t(t.width)));
    ui->lineEdit_H->setText(QString::asprintf("%d", int16_t(t.height)));
    ui->label_rate->setText(QString::asprintf("%d", int16_t(t.rate)));
    // The rate toggle starts from the stored rate. Any rate other than 30 goes to 30 first, so a
    // stored 50 steps 50→30→60.
    edit_rate = t.rate;
    button_delete->setGeometry(80, 406, 180, 60);
    button_cancel->setGeometry(310, 406, 180, 60);
    button_ok->setGeometry(540, 406, 180, 60);
    ui->frame_add->show();
    ui->frame_add->raise();
    for (QPushButton *b : {button_delete, button_cancel, button_ok})
        b->show();
}

void EDIDset::show_numberkeyboard_ui(QString)
{
    // The title is W only for the W field; any other sender is titled H.
    My_lineEdit *field = qobject_cast<My_lineEdit *>(sender());
    const QString title = field == ui->lineEdit_W ? GuiLanguage::text("宽", "W", "W", "W", "寬")
                                                  : GuiLanguage::text("高", "H", "H", "H", "高");
    PageWidgets::askNumber(this, field, title);
}

// Values come back here from the keypad; takeNumber applies the same 1..kMaxValue range that OK
// checks.
void EDIDset::confirmString(QString text)
{
    // Only a field of this page, and only a size an EDID can carry.
    PageWidgets::takeNumber(this, text, 1, kMaxValue);
}

void EDIDset::toggleRate()
{
    // With only two values, both arrows do the same thing.
    edit_rate = edit_rate == 30 ? 60 : 30;
    ui->label_rate->setText(QString::number(edit_rate));
}

void EDIDset::on_Button_left_clicked() { toggleRate(); }
void EDIDset::on_Button_right_clicked() { toggleRate(); }

void EDIDset::zuv_button_ok_clicked()
{
    // The rate label is parsed with the same 1..kMaxValue range as width and height.
    uint16_t width = 0, height = 0, rate = 0;
    // A size or rate of 0, or one past the field, is refused: the box stays
    // open and nothing is stored.
    if (!NumberEntry::parseU16(ui->lineEdit_W->text(), &width, 1, kMaxValue) ||
        !NumberEntry::parseU16(ui->lineEdit_H->text(), &height, 1, kMaxValue) ||
        !NumberEntry::parseU16(ui->label_rate->text(), &rate, 1, kMaxValue))
        return;
    // The input is copied into the lambda by value, so the write targets the input chosen when OK
    // was pressed, even if the write runs later.
    const int input = current_input;
    GuiHandoff::write([input, width, height, rate](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) {
        BlockSettings::setEDIDPara(live, input, width, height, rate);
    });
    // The summary is rebuilt from GuiHandoff::view at once; syncUpdate rebuilds it again when the
    // live and shadow EDID bytes differ.
    source_init();
    closeEditBox();
}

void EDIDset::zuv_button_cancel_clicked() { closeEditBox(); }

// Delete stores nothing either.
void EDIDset::zuv_button_delete_clicked() { closeEditBox(); }

void EDIDset::closeEditBox()
{
    ui->frame_add->hide();
    for (QPushButton *b : {button_delete, button_cancel, button_ok})
        if (b)
            b->hide();
}

void EDIDset::language_changed()
{
    TextFit::setText(ui->label_title,
                     GuiLanguage::text("设置EDID", "EDID Settings", "Настройка EDID", "Cài đặt EDID", "设置EDID"));
    TextFit::setText(ui->label_edid_source,
                     GuiLanguage::text("EDID信源:", "EDID source:", "Источник EDID:", "Tín hiệu EDID:", "EDID信源:") +
                         input_name);
    const int v = GuiLanguage::variant();
    // The rate arrows and label are placed just after label_freq's width. By default: 360+130=490,
    // left arrow at 500, label 544..636, right arrow at 636. For Chinese: 360+70=430, arrow at
    // 440, label ending at 576. Vietnamese narrows the label to 72, so the right arrow sits at
    // 616.
    switch (v) {
    case GuiLanguage::Chinese:
    case GuiLanguage::Traditional:
        ui->label_freq->setGeometry(360, 83, 70, 28);
        ui->Button_left->setGeometry(440, 72, 44, 50);
        ui->label_rate->setGeometry(484, 72, 92, 50);
        ui->Button_right->setGeometry(576, 72, 44, 50);
        break;
    case GuiLanguage::Vietnamese:
        ui->label_freq->setGeometry(360, 83, 130, 28);
        ui->Button_left->setGeometry(500, 72, 44, 50);
        ui->label_rate->setGeometry(544, 72, 72, 50);
        ui->Button_right->setGeometry(616, 72, 44, 50);
        break;
    default:
        ui->label_freq->setGeometry(360, 83, 130, 28);
        ui->Button_left->setGeometry(500, 72, 44, 50);
        ui->label_rate->setGeometry(544, 72, 92, 50);
        ui->Button_right->setGeometry(636, 72, 44, 50);
        break;
    }
    TextFit::setText(ui->label_W, GuiLanguage::text("宽", "W", "Ширина", "Rộng", "寬"));
    TextFit::setText(ui->label_H, GuiLanguage::text("高", "H", "Высота", "Cao", "高"));
    TextFit::setText(ui->label_freq, GuiLanguage::text("刷新率", "Refresh rate", "Частота", "Tần số", "刷新率"));
    TextFit::setText(button_cancel, GuiLanguage::text("取消", "Cancle", "Отмена", "Hủy bỏ", "取消"));
    TextFit::setText(button_ok, GuiLanguage::text("保存", "SAVE", "Сохранить", "lưu", "保存"));
    TextFit::setText(button_delete, GuiLanguage::text("删除", "Delete", "Удалить", "Xoá bỏ", "删除"));
    // The form's fixed texts too, in the fonts the form gives them.
    TextFit::fitAll(this);
}

// The base update runs first. The summary, and its button, is rebuilt only when the current
// input's EDID_REQUEST_SIZE bytes differ between live and shadow, so other events leave it alone.
void EDIDset::syncUpdate(int event)
{
    Page::syncUpdate(event);
    const GuiHandoff::Copy &copy = GuiHandoff::copy();
    const size_t r = RamPara::edidRequest(current_input);
    if (std::memcmp(copy.live.bytes + r, copy.shadow.bytes + r, RamPara::EDID_REQUEST_SIZE) != 0)
        source_init();
}
