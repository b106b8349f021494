/*
 * Runs the crop page: a row of six inputs, a paged list of one input's items (the input itself,
 * then its crops), and a form to add, edit or delete a crop rectangle. Touching an input resets
 * the list to page 0. Touching a crop fills the form from the block, and the add button fills it
 * with defaults. OK or Delete writes the live copy through GuiHandoff::write, then rebuilds the
 * counts and the list. add_mode and crop_pos carry the form's target from the touch that opened it
 * to OK or Delete, and each field asks the keypad through show_numberkeyboard_ui.
 */
#include "gui/picture/inputcut.h"

#include "core/crop_table.h"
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
#include "ui_inputcut.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <cstring>

InputCut *g_inputcut = nullptr;

namespace {

// The four fields of the crop rectangle, 0..32767 each; false when one is not.
bool readRectangle(const My_lineEdit *const fields[4], CROP_PARA *out)
{
    // The loop stops at the first field that does not parse within 0..kMaxValue. *out is written
    // only when all four parse, in the order X, Y, width, height.
    uint16_t v[4];
    for (int i = 0; i < 4; ++i)
        if (!NumberEntry::parseU16(fields[i]->text(), &v[i], 0, InputCut::kMaxValue))
            return false;
    *out = CROP_PARA{0, v[0], v[1], v[2], v[3]};
    return true;
}

} // namespace

// frame_add is hidden before source_init, so the first list shows its add button. The first
// language_changed then sets the form buttons' texts and rebuilds the list.
InputCut::InputCut(QWidget *parent) : Page(PageId::InputCut, g_inputcut, this, parent), ui(new Ui::InputCut)
{
    ui->setupUi(this);
    GuiLanguage::setIcon(ui->Button_back, GuiLanguage::png(QStringLiteral("back")), QSize(32, 32));
    // The labels are listed in the row's column order; inputRow returns the frame that marks the
    // chosen input.
    QLabel *pictures[6] = {ui->label_HDMI1, ui->label_HDMI2, ui->label_HDMI3, ui->label_HDMI4, ui->label_DVI, ui->label_EXT};
    for (QLabel *l : findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);
    input_frame = PageWidgets::inputRow(this, pictures, QStringLiteral("input_frame"));
    crop_source_num_update();
    input_init();
    item_font = font();
    item_font.setPointSize(12);
    ui->frame_add->hide();
    source_init();
    button_cancel = PageWidgets::formButton(this, QStringLiteral("button_cancel"));
    button_ok = PageWidgets::formButton(this, QStringLiteral("button_ok"));
    button_delete = PageWidgets::formButton(this, QStringLiteral("button_delete"));
    for (QPushButton *b : {button_cancel, button_ok, button_delete})
        b->setFont(item_font);
    connect(button_cancel, &QPushButton::clicked, this, &InputCut::zuv_button_cancel_clicked);
    connect(button_ok, &QPushButton::clicked, this, &InputCut::zuv_button_ok_clicked);
    connect(button_delete, &QPushButton::clicked, this, &InputCut::zuv_button_delete_clicked);
    // The keypad answers this page through confirmString when this page asked.
    for (My_lineEdit *e : {ui->lineEdit_X, ui->lineEdit_Y, ui->lineEdit_W, ui->lineEdit_H})
        connect(e, &My_lineEdit::send_show, this, &InputCut::show_numberkeyboard_ui);
    language_changed();
}

InputCut::~InputCut() { delete ui; }

void InputCut::input_init()
{
    QPushButton *buttons[6];
    PageWidgets::columnButtons(this, buttons);
    for (QPushButton *b : buttons)
        connect(b, &QPushButton::clicked, this, &InputCut::zuv_button_input_clicked);
}

void InputCut::zuv_button_input_clicked()
{
    // columnOf gives the button's column; kColumnInput turns it into the input number and markAt
    // into the mark's place. A sender that is not in the row gives a negative column and is
    // ignored.
    const int i = PageWidgets::columnOf(sender());
    if (i < 0)
        return;
    page_index = 0;
    source_index = uint8_t(PageWidgets::kColumnInput[i]);
    source_name = SourceList::inputName(source_index);
    input_frame->setGeometry(PageWidgets::markAt(i));
    // The list is rebuilt while the form may still be open; para_changed_over then closes the form
    // and shows the add button it had kept hidden.
    source_init();
    para_changed_over();
}

void InputCut::crop_source_num_update()
{
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    QLabel *nums[6] = {ui->EXT_num, ui->DVI_num, ui->HDMI1_num, ui->HDMI2_num, ui->HDMI3_num, ui->HDMI4_num};
    // Each count is the crops plus one for the input itself; this page shows no names or signal
    // pictures here.
    for (int i = 0; i < 6; ++i)
        TextFit::setText(nums[i], QString::asprintf("(%d)", CropTable::cropCount(b, i) + 1));
}

void InputCut::source_init()
{
    // Items go three to a row, 240 apart, with rows 110 apart. For example, k = 4 lands at (250,
    // 125).
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    const SourceList::Paging paging = SourceList::paging(CropTable::cropCount(b, source_index), page_index);
    page_last = uint8_t(paging.last);
    if (list_frame) {
        // An item button of the old list may be what is being handled.
        list_frame->hide();
        list_frame->deleteLater();
    }
    list_frame = new QFrame(this);
    list_frame->setObjectName(QStringLiteral("frame_source"));
    list_frame->setGeometry(20, 152, 770, 240);
    list_frame->setStyleSheet(QStringLiteral("#frame_source{border:1px solid rgb(71, 119, 255);}"));
    list_frame->lower();
    for (int k = 0; k < paging.items; ++k) {
        const int pos = SourceList::kPerPage * page_index + k;
        const int X = 240 * (k % 3), Y = 110 * (k / 3);
        const PageWidgets::Box box =
            PageWidgets::summaryBox(list_frame, QPoint(X + 10, Y + 15), source_index == 1, item_font,
                                    QStringLiteral("name_%1").arg(k), QStringLiteral("size_%1").arg(k), QString::number(k));
        QLabel *name = box.name, *size = box.size;
        if (pos == 0) {
            TextFit::setText(name, source_name);
            TextFit::setText(size, SourceList::signalText(b, source_index));
        } else {
            TextFit::setText(name, SourceList::cropItemName(b, source_index, source_name, pos, item_font, 172, &crop_name));
            CROP_PARA crop{};
            CropTable::cropAtEntry(b, CropTable::cropEntry(b, source_index, pos), &crop);
            TextFit::setText(size, QString::asprintf("%dx%d", crop.width, crop.height));
        }
        connect(box.button, &QPushButton::clicked, this, &InputCut::zuv_button_source_clicked);
    }
    // The add button is recreated with every list and the old one goes with the old frame, so
    // button_add always points into the current list.
    button_add = PageWidgets::imageButton(list_frame, QStringLiteral("button_add"), QStringLiteral("add"), QRect(715, 10, 50, 50));
    connect(button_add, &QPushButton::clicked, this, &InputCut::zuv_button_add_clicked);
    if (page_index > 0) {
        QPushButton *prev = PageWidgets::imageButton(list_frame, QStringLiteral("Button_previous"), QStringLiteral("previous"), QRect(715, 110, 50, 50));
        connect(prev, &QPushButton::clicked, this, &InputCut::zuv_Button_previous_clicked);
    }
    if (page_index < page_last) {
        QPushButton *next = PageWidgets::imageButton(list_frame, QStringLiteral("Button_next"), QStringLiteral("next"), QRect(715, 175, 50, 50));
        connect(next, &QPushButton::clicked, this, &InputCut::zuv_Button_next_clicked);
    }
    // The add button stays away while the form is open.
    button_add->setVisible(ui->frame_add->isHidden());
    list_frame->show();
}

void InputCut::zuv_Button_previous_clicked()
{
    if (page_index > 0)
        --page_index;
    source_init();
}

void InputCut::zuv_Button_next_clicked()
{
    if (page_index < page_last)
        ++page_index;
    source_init();
}

// --- the crop form ------------------------------------------------------------------

void InputCut::setNameLine()
{
    // crop_name holds the "-Crop-N" suffix set when the form opened, so the line reads the input
    // name followed by that suffix.
    TextFit::setText(ui->label_change_source,
                     GuiLanguage::text("名称:", "Name:", "Название:", "Tên:", "名稱:") + source_name + crop_name);
}

void InputCut::showForm(bool edit)
{
    // Edit mode places three buttons at x 80, 310 and 540, and add mode two at 195 and 425. Either
    // way the row of 180-wide buttons is centred on x = 400, as in (195 + 605) / 2.
    if (edit) {
        button_cancel->setGeometry(310, 406, 180, 60);
        button_ok->setGeometry(540, 406, 180, 60);
        button_delete->setGeometry(80, 406, 180, 60);
        button_delete->show();
    } else {
        button_cancel->setGeometry(195, 406, 180, 60);
        button_ok->setGeometry(425, 406, 180, 60);
        button_delete->hide();
    }
    ui->frame_add->show();
    ui->frame_add->raise();
    button_cancel->show();
    button_ok->show();
}

void InputCut::zuv_button_add_clicked()
{
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    // With no record or no crop number left the crop could not be stored.
    const int number = CropTable::freeCropNumber(b, source_index);
    // freeCropNumber returns 0, or freeCropEntry a negative value, when nothing is free; in that
    // case the form does not open.
    if (number == 0 || CropTable::freeCropEntry(b) < 0)
        return;
    // OK reads add_mode to decide between adding a crop and overwriting the one at crop_pos.
    add_mode = 1;
    if (button_add)
        button_add->hide();
    crop_name = QString::asprintf("-Crop-%d", number);
    setNameLine();
    // A new crop starts at 0, 0 with a size of 1920 by 1080.
    ui->lineEdit_X->setText(QStringLiteral("0"));
    ui->lineEdit_Y->setText(QStringLiteral("0"));
    ui->lineEdit_W->setText(QStringLiteral("1920"));
    ui->lineEdit_H->setText(QStringLiteral("1080"));
    showForm(false);
}

void InputCut::zuv_button_source_clicked()
{
    QObject *button = sender();
    if (!button)
        return;
    add_mode = 0;
    // crop_pos counts across pages. Item 0 is the input itself and has no form, so touching it
    // only closes any open form.
    crop_pos = uint8_t(SourceList::kPerPage * page_index + button->objectName().toInt());
    if (crop_pos == 0) {
        para_changed_over();
        return;
    }
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    const int entry = CropTable::cropEntry(b, source_index, crop_pos);
    CROP_PARA crop{};
    // If the entry cannot be read, nothing on the page changes.
    if (!CropTable::cropAtEntry(b, entry, &crop))
        return;
    if (button_add)
        button_add->hide();
    // The suffix uses the stored crop number, not the position in the list.
    crop_name = QString::asprintf("-Crop-%d", CropTable::cropNumberAt(b, entry));
    setNameLine();
    ui->lineEdit_X->setText(QString::asprintf("%d", crop.x));
    ui->lineEdit_Y->setText(QString::asprintf("%d", crop.y));
    ui->lineEdit_W->setText(QString::asprintf("%d", crop.width));
    ui->lineEdit_H->setText(QString::asprintf("%d", crop.height));
    showForm(true);
}

void InputCut::show_numberkeyboard_ui(QString)
{
    My_lineEdit *field = qobject_cast<My_lineEdit *>(sender());
    QString title;
    // Any other sender, including none, gets the height title.
    if (field == ui->lineEdit_X)
        title = QStringLiteral("X");
    else if (field == ui->lineEdit_Y)
        title = QStringLiteral("Y");
    else if (field == ui->lineEdit_W)
        title = GuiLanguage::text("宽", "W", "W", "W", "寬");
    else
        title = GuiLanguage::text("高", "H", "H", "H", "H");
    PageWidgets::askNumber(this, field, title);
}

void InputCut::confirmString(QString text)
{
    // Only a field of this page, and only a value the crop can hold.
    PageWidgets::takeNumber(this, text, 0, kMaxValue);
}

void InputCut::zuv_button_ok_clicked()
{
    const My_lineEdit *const fields[4] = {ui->lineEdit_X, ui->lineEdit_Y, ui->lineEdit_W, ui->lineEdit_H};
    CROP_PARA rect{};
    if (!readRectangle(fields, &rect))
        return;  // the form stays open; nothing is written
    // The values are captured by value. With add_mode 1 a crop is added for the input; otherwise
    // the crop at crop_pos, the position the form was opened for, is overwritten. Only the live
    // copy is written.
    const int input = source_index, pos = crop_pos;
    if (add_mode == 1) {
        GuiHandoff::write([input, rect](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) {
            CropTable::addNewCrop(live, input, rect);
        });
    } else {
        GuiHandoff::write([input, pos, rect](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) {
            CropTable::setCropPara(live, input, pos, rect);
        });
    }
    afterChange();
}

void InputCut::zuv_button_delete_clicked()
{
    // This deletes the crop at crop_pos, the item the edit form was opened from.
    const int input = source_index, pos = crop_pos;
    GuiHandoff::write([input, pos](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &) {
        CropTable::deleteCrop(live, input, pos);
    });
    afterChange();
}

void InputCut::afterChange()
{
    // The counts are updated first, since adding or deleting a crop changes them.
    crop_source_num_update();
    // The form closes first, so the rebuilt list shows its add button.
    para_changed_over();
    source_init();
}

void InputCut::zuv_button_cancel_clicked() { para_changed_over(); }

// Closing the form shows the add button again whenever the current list has one.
void InputCut::para_changed_over()
{
    ui->frame_add->hide();
    button_cancel->hide();
    button_ok->hide();
    button_delete->hide();
    if (button_add)
        button_add->show();
}

// --- language and refresh ------------------------------------------------------------

void InputCut::language_changed()
{
    TextFit::setText(ui->label_title,
                     GuiLanguage::text("输入截取", "Input intercept", "Источник", "Chặn nguồn vào", "輸入截取"));
    TextFit::setText(ui->label_crop, GuiLanguage::text("截取:", "Crop:", "Обрезать:", "Cắt:", "截取:"));
    TextFit::setText(ui->label_W, GuiLanguage::text("宽", "W", "Ширина", "Rộng", "寬"));
    TextFit::setText(ui->label_H, GuiLanguage::text("高", "H", "Высота", "Cao", "高"));
    TextFit::setText(button_cancel, GuiLanguage::text("取消", "Cancle", "Отмена", "Hủy bỏ", "取消"));
    TextFit::setText(button_ok, GuiLanguage::text("确定", "OK", "OK", "Đồng ý", "確定"));
    TextFit::setText(button_delete, GuiLanguage::text("删除", "Delete", "Удалить", "Xoá bỏ", "删除"));
    setNameLine();
    // The list is rebuilt so its texts follow the new language.
    source_init();
    // The form's fixed texts too, in the fonts the form gives them.
    TextFit::fitAll(this);
}

void InputCut::syncUpdate(int event)
{
    if (GuiHandoff::languageChanged())
        language_changed();
    const GuiHandoff::Copy &copy = GuiHandoff::copy();
    const size_t crops = RamPara::CROP_RECORD, size = RamPara::CROP_RECORD_SIZE * RamPara::CROP_COUNT;
    // Only a change in the crop records, or event 103, rebuilds the counts and the list. An open
    // form stays open, and the rebuilt list keeps its add button hidden while it does.
    if (event == 103 || std::memcmp(copy.live.bytes + crops, copy.shadow.bytes + crops, size) != 0) {
        crop_source_num_update();
        source_init();
    }
}
