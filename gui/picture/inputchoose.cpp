/*
 * Builds and runs the source-choice page: a strip of tiles for the windows that are on, a fixed
 * row of six inputs with crop counts and signal pictures, and a paged list for one input. Touching
 * a tile sets win_index and, through image_select, opens the list of that window's input. Touching
 * an input button sets source_index and rebuilds the list from page 0. Touching a list item writes
 * that item through GuiHandoff::write as the selected window's source, then redraws the list and
 * the tile. The strip and the list are rebuilt whole, each from a fresh view of the block, and
 * syncUpdate compares the live and shadow copies to decide what to rebuild.
 */
#include "gui/picture/inputchoose.h"

#include "core/crop_table.h"
#include "core/zuvrampara.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/picture/inputcut.h"
#include "gui/picture/source_list.h"
#include "gui/system/edidset.h"
#include "gui/text_fit.h"
#include "gui/tip.h"
#include "ui_inputchoose.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cstring>

InputChoose *g_inputchoose = nullptr;

namespace {

// Column of each input (0 EXT ... 5 HDMI4) in the middle row, and its signal
// pictures without and with a signal.
constexpr int kColumn[6] = {5, 4, 0, 1, 2, 3};
// Both picture tables follow the input order 0 EXT, 1 DVI, 2..5 HDMI1..HDMI4, which
// source_check_update indexes by; inputs 2 and 3 share pictures, as do inputs 4 and 5.
const char *const kNoSignal[6] = {"HDMI", "DVI", "HDMI13", "HDMI13", "HDMI20", "HDMI20"};
const char *const kSignal[6] = {"extlv", "dvilv", "HDMI13_lv", "HDMI13_lv", "HDMI20_lv", "HDMI20_lv"};

} // namespace

// The two pop-up buttons are created before language_changed, which sets their text and geometry.
// language_changed runs last so that every text built up to that point is fitted in the current
// language.
InputChoose::InputChoose(QWidget *parent) : Page(PageId::InputChoose, g_inputchoose, this, parent), ui(new Ui::InputChoose)
{
    ui->setupUi(this);
    button_inputcut = new QPushButton(this);
    button_inputcut->setObjectName(QStringLiteral("button_inputcut"));
    button_edid = new QPushButton(this);
    button_edid->setObjectName(QStringLiteral("button_edid"));
    for (QPushButton *b : {button_inputcut, button_edid}) {
        b->setStyleSheet(QStringLiteral("background-color: rgb(95, 100, 129); color: rgb(255, 255, 255);"));
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        b->setFocusPolicy(Qt::NoFocus);
        // They stay hidden until the list's menu button toggles them.
        b->hide();
    }
    // This is fallback text; language_changed replaces it at the end of construction.
    button_inputcut->setText(QStringLiteral("输入截取"));
    button_edid->setText(QStringLiteral("设置EDID"));
    connect(button_inputcut, &QPushButton::clicked, this, &InputChoose::zuv_button_inputcut_clicked);
    connect(button_edid, &QPushButton::clicked, this, &InputChoose::zuv_button_EDID_clicked);
    GuiLanguage::setIcon(ui->Button_back, GuiLanguage::png(QStringLiteral("back")), QSize(32, 32));
    // The input buttons are made flat and transparent so the pictures and texts placed over them
    // show through.
    for (QPushButton *b : {ui->Button_HDMI1, ui->Button_HDMI2, ui->Button_HDMI3, ui->Button_HDMI4, ui->Button_DVI,
                           ui->Button_EXT}) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    }
    // The input row's texts and pictures lie over the input buttons: a touch
    // on them is a touch on the button underneath.
    for (QLabel *l : findChildren<QLabel *>()) {
        // Only the title keeps its own mouse handling.
        if (l == ui->label_title)
            continue;
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setTextFormat(Qt::PlainText);
    }
    ui->label_title->setTextFormat(Qt::PlainText);
    // This fills the input row's counts, names and signal pictures once from the current block.
    crop_source_num_update();
    ui->label_12->hide();
    ui->label_15->hide();
    initMenu();
    // win_index starts at 0, so this opens the list of window 0's input, or shows no list when
    // that window's source names no input.
    image_select();
    language_changed();
}

InputChoose::~InputChoose() { delete ui; }

// --- the window strip ------------------------------------------------------------

void InputChoose::initMenu()
{
    // menu_frame is a QPointer, so it becomes null once the old frame has actually been deleted.
    if (menu_frame) {
        // A tile button of the old strip may be what is being handled.
        menu_frame->hide();
        menu_frame->deleteLater();
    }
    // The old labels die with the old frame. Clearing the pointers keeps TextCreate and
    // input_source_changed away from them, and leaves null the entries of windows that get no
    // tile.
    std::fill(std::begin(win_label), std::end(win_label), nullptr);
    menu_frame = new QFrame(this);
    menu_frame->setObjectName(QStringLiteral("menu_frame"));
    menu_frame->setGeometry(0, 64, 800, 96);
    select_frame = new QFrame(menu_frame);
    select_frame->setObjectName(QStringLiteral("select_frame"));
    select_frame->setStyleSheet(QStringLiteral("border:2px solid rgb(255,171,84);"));
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    int k = 0;
    for (int w = 0; w < 6; ++w) {
        // Window 0 always gets a tile; any other window gets one only when its on byte is exactly
        // 1. k counts the tiles placed, so with windows 0 and 2 on, window 2's button lands at x =
        // 17 + 130 * 1 = 147.
        if (w > 0 && b.u8(RamPara::window(w) + RamPara::WIN_ON) != 1)
            continue;
        PageWidgets::windowTile(menu_frame, w, k, &win_label[w]);
        TextCreate(w);
        // The object name carries the window number, which zuv_image_button_clicked reads back.
        QPushButton *button = PageWidgets::flatButton(menu_frame, QString::number(w), QRect(17 + 130 * k, 0, 126, 96));
        connect(button, &QPushButton::clicked, this, &InputChoose::zuv_image_button_clicked);
        if (w == win_index)
            select_frame->setGeometry(button->geometry());
        ++k;
    }
    menu_frame->show();
}

void InputChoose::TextCreate(int window)
{
    // This shows only the input's name; input_source_changed is what adds the crop suffix. Windows
    // out of range, and windows that have no tile, are ignored.
    if (window < 0 || window > 5 || !win_label[window])
        return;
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    TextFit::setText(win_label[window], SourceList::inputName(SourceList::windowSource(b, window).input));
}

void InputChoose::zuv_image_button_clicked()
{
    // The tile button's object name is its window number, so a name of "2" sets win_index to 2.
    QWidget *button = qobject_cast<QWidget *>(sender());
    if (!button)
        return;
    win_index = uint8_t(button->objectName().toInt());
    image_select();
    if (select_frame)
        select_frame->setGeometry(button->x(), 0, 126, 96);
}

void InputChoose::image_select()
{
    // Inputs are 0..5. Any other value means the window's source names no input.
    const int input = SourceList::windowSource(GuiHandoff::view(), win_index).input;
    if (input >= 0 && input < 6)
        chooseInput(input);
    else
        refreshList();  // no input chosen; the list shown marks nothing now
}

void InputChoose::refreshList()
{
    // Until an input is chosen there is no list to rebuild.
    if (list_frame)
        initSource();
}

void InputChoose::input_source_changed(int window)
{
    // This uses the same guard as TextCreate, but here the tile also names the crop. A crop with
    // crop number 3 gets the suffix _Crop3, while a crop number of 0 adds nothing.
    if (window < 0 || window > 5 || !win_label[window])
        return;
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    const SourceList::WindowSource s = SourceList::windowSource(b, window);
    QString text = SourceList::inputName(s.input);
    if (s.input >= 0 && s.crop && CropTable::cropNumberAt(b, s.entry) > 0)
        text += QString::asprintf("_Crop%d", CropTable::cropNumberAt(b, s.entry));
    TextFit::setText(win_label[window], text);
}

// --- the input row ------------------------------------------------------------------

void InputChoose::on_Button_HDMI1_clicked() { chooseInput(2); }
void InputChoose::on_Button_HDMI2_clicked() { chooseInput(3); }
void InputChoose::on_Button_HDMI3_clicked() { chooseInput(4); }
void InputChoose::on_Button_HDMI4_clicked() { chooseInput(5); }
void InputChoose::on_Button_DVI_clicked() { chooseInput(1); }
void InputChoose::on_Button_EXT_clicked() { chooseInput(0); }

void InputChoose::chooseInput(int input)
{
    // Every switch to a new input starts at page 0. source_name feeds item 0 and the crop item
    // names that initSource builds.
    page_index = 0;
    source_index = uint8_t(input);
    source_name = SourceList::inputName(input);
    initSource();
    // kColumn turns the input into its column in the row. For example, DVI (1) is column 4, so the
    // mark sits at x = 20 + 130 * 4 = 540.
    ui->frame1->setGeometry(20 + 130 * kColumn[input], 173, 120, 85);
    ui->frame1->setStyleSheet(PageWidgets::openBorder());
}

void InputChoose::crop_source_num_update()
{
    // Each count is the input's crops plus one for the input itself, which is item 0 of its list;
    // an input with two crops shows (3). The names and signal pictures are refreshed along with
    // the counts.
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    QLabel *nums[6] = {ui->label_EXT_num, ui->label_DVI_num, ui->label_HDMI1_num,
                       ui->label_HDMI2_num, ui->label_HDMI3_num, ui->label_HDMI4_num};
    for (int i = 0; i < 6; ++i)
        TextFit::setText(nums[i], QString::asprintf("(%d)", CropTable::cropCount(b, i) + 1));
    source_name_update();
    source_check_update();
}

void InputChoose::source_name_update()
{
    QLabel *texts[6] = {ui->label_EXT_text, ui->label_DVI_text, ui->label_HDMI1_text,
                        ui->label_HDMI2_text, ui->label_HDMI3_text, ui->label_HDMI4_text};
    for (int i = 0; i < 6; ++i) {
        // The alias is fitted to a width of 66 in the label's font. An empty alias falls back to
        // the input name.
        const QString name = SourceList::alias("source", i, texts[i]->font(), 66);
        TextFit::setText(texts[i], name.isEmpty() ? SourceList::inputName(i) : name);
    }
}

void InputChoose::source_check_update()
{
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    QLabel *images[6] = {ui->label_EXT, ui->label_DVI, ui->label_HDMI1, ui->label_HDMI2, ui->label_HDMI3, ui->label_HDMI4};
    for (int i = 0; i < 6; ++i)
        GuiLanguage::setPixmap(images[i], GuiLanguage::png(QString::fromLatin1(
                                              SourceList::hasSignal(b, i) ? kSignal[i] : kNoSignal[i])));
}

// --- the source list ------------------------------------------------------------------

void InputChoose::initSource()
{
    // The whole list for source_index at page_index is rebuilt from a fresh view. paging gives
    // this page's item count and the last page index, which is kept in page_last for the previous
    // and next buttons.
    const RAM_PARA_BLOCK b = GuiHandoff::view();
    const SourceList::Paging paging = SourceList::paging(CropTable::cropCount(b, source_index), page_index);
    page_last = uint8_t(paging.last);
    // The selected window's source and its place in its input's list.
    const SourceList::WindowSource chosen = SourceList::windowSource(b, win_index);
    // Item 0 is the input itself and crops follow at their rank, so a window showing a crop marks
    // the item at that crop's rank.
    const int chosenPos = chosen.crop ? CropTable::cropRank(b, chosen.entry) : 0;
    // An item is marked only when the window's input is the input being listed. A crop whose rank
    // comes back as 0 marks nothing, so it is never taken for item 0.
    const bool chosenHere = chosen.input == source_index && (!chosen.crop || chosenPos > 0);

    if (list_frame) {
        // An item button of the old list may be what is being handled.
        list_frame->hide();
        list_frame->deleteLater();
    }
    list_frame = new QFrame(this);
    list_frame->setObjectName(QStringLiteral("frame"));
    list_frame->setGeometry(20, 257, 770, 215);
    list_frame->setStyleSheet(QStringLiteral("#frame{border:1px solid rgb(71, 119, 255);}"));
    // lower puts the list under its sibling widgets, so the input mark and the two pop-up buttons
    // stay on top of it.
    list_frame->lower();
    QFont itemFont = font();
    itemFont.setPixelSize(20);
    for (int k = 0; k < paging.items; ++k) {
        // pos counts across pages, while k lays items out three to a row. For example, k = 4 gives
        // row 1, column 1, so that item sits at (245, 115).
        const int pos = SourceList::kPerPage * page_index + k;
        const int r = k / 3, q = k % 3;
        QFrame *item = new QFrame(list_frame);
        item->setObjectName(QStringLiteral("source_frame"));
        item->setGeometry(10 + 235 * q, 15 + 100 * r, 220, 90);
        QLabel *state = PageWidgets::plainLabel(item, QStringLiteral("state_%1").arg(k), QRect(10, 10, 14, 14), QString());
        QLabel *type = PageWidgets::plainLabel(item, QStringLiteral("type_%1").arg(k), QRect(29, 5, 63, 24), QString());
        // Input 1 (DVI) shows the DVI picture; every other input shows the HDMI one.
        GuiLanguage::setPixmap(type, GuiLanguage::png(source_index == 1 ? QStringLiteral("DVI") : QStringLiteral("HDMI")));
        QLabel *name = PageWidgets::plainLabel(item, QStringLiteral("name_%1").arg(k), QRect(10, 29, 172, 24),
                                  QStringLiteral("color: rgb(255, 255, 255)"));
        name->setFont(itemFont);
        QLabel *size = PageWidgets::plainLabel(item, QStringLiteral("size_%1").arg(k), QRect(10, 57, 172, 24),
                                  QStringLiteral("color: rgb(255, 255, 255);font: 20px"));
        // Item 0 names the input and shows its signal text. Later items name a crop and show its
        // width by height.
        if (pos == 0) {
            TextFit::setText(name, source_name);
            TextFit::setText(size, SourceList::signalText(b, source_index));
        } else {
            TextFit::setText(name, SourceList::cropItemName(b, source_index, source_name, pos, itemFont, 172, &crop_name));
            CROP_PARA crop{};
            CropTable::cropAtEntry(b, CropTable::cropEntry(b, source_index, pos), &crop);
            TextFit::setText(size, QString::asprintf("%dx%d", crop.width, crop.height));
        }
        // This is the item that is the selected window's source: it gets a green border, the on
        // state and a badge.
        if (chosenHere && pos == chosenPos) {
            item->setStyleSheet(QStringLiteral("#source_frame{border:1px solid #00D65B;border-radius:5px;}"));
            GuiLanguage::setPixmap(state, GuiLanguage::png(QStringLiteral("state_on")));
            QLabel *badge = PageWidgets::plainLabel(item, QStringLiteral("badge"), QRect(164, 0, 56, 30),
                                       QStringLiteral("background-color: #00D65B;color: rgb(255, 255, 255);font: 18px;"
                                                      "border-radius:5px;"));
            badge->setAlignment(Qt::AlignCenter);
            TextFit::setText(badge, GuiLanguage::text("使用中\u00AD", "Using", "Использовать", "sử dụng", "使用中\u00AD"));
        } else {
            item->setStyleSheet(QStringLiteral("#source_frame{border:1px solid #CCCCCC;border-radius:5px;}"));
            GuiLanguage::setPixmap(state, GuiLanguage::png(QStringLiteral("state_off")));
        }
        // The object name is k, the item's place on this page; zuv_source_button_clicked adds the
        // page offset back.
        QPushButton *button = PageWidgets::flatButton(item, QString::number(k), QRect(1, 1, 218, 88));
        connect(button, &QPushButton::clicked, this, &InputChoose::zuv_source_button_clicked);
    }
    QPushButton *menu = PageWidgets::imageButton(list_frame, QStringLiteral("Button_menu"), QStringLiteral("menu"), QRect(715, 10, 50, 50));
    connect(menu, &QPushButton::clicked, this, &InputChoose::zuv_Button_menu_clicked);
    // Previous appears only past page 0 and next only before page_last, so the page buttons stay
    // within the range that paging gave.
    if (page_index > 0) {
        QPushButton *prev = PageWidgets::imageButton(list_frame, QStringLiteral("Button_previous"), QStringLiteral("previous"), QRect(715, 95, 50, 50));
        connect(prev, &QPushButton::clicked, this, &InputChoose::zuv_Button_previous_clicked);
    }
    if (page_index < page_last) {
        QPushButton *next = PageWidgets::imageButton(list_frame, QStringLiteral("Button_next"), QStringLiteral("next"), QRect(715, 155, 50, 50));
        connect(next, &QPushButton::clicked, this, &InputChoose::zuv_Button_next_clicked);
    }
    list_frame->show();
    // Rebuilding the list also closes the pop-up menu.
    button_inputcut->hide();
    button_edid->hide();
}

void InputChoose::zuv_source_button_clicked()
{
    QObject *button = sender();
    if (!button)
        return;
    // This is the same position as pos in initSource: the page offset plus the button's number.
    const int n = SourceList::kPerPage * page_index + button->objectName().toInt();
    const int input = source_index, window = win_index;
    GuiHandoff::write([n, input, window](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow) {
        // setImageSource is handed both the live and the shadow copy of the block.
        CropTable::setImageSource(live, shadow, n, input, window);
    });
    // The list and tile are redrawn at once, so the mark and the tile show the new source without
    // waiting for syncUpdate.
    initSource();
    input_source_changed(win_index);
    if (g_tip)
        g_tip->tip_create(2);
}

void InputChoose::zuv_Button_previous_clicked()
{
    // The clamp keeps page_index within 0..page_last.
    if (page_index > 0)
        --page_index;
    initSource();
}

void InputChoose::zuv_Button_next_clicked()
{
    if (page_index < page_last)
        ++page_index;
    initSource();
}

void InputChoose::zuv_Button_menu_clicked()
{
    // The menu button toggles: a second touch hides both buttons, and showing them raises them
    // above the list.
    if (!button_inputcut->isHidden()) {
        button_inputcut->hide();
        button_edid->hide();
        return;
    }
    button_inputcut->show();
    button_edid->show();
    button_inputcut->raise();
    button_edid->raise();
}

void InputChoose::zuv_button_inputcut_clicked() { PageFrame::open(g_inputcut, PageId::InputChoose); }

void InputChoose::zuv_button_EDID_clicked() { PageFrame::open(g_edidset, PageId::InputChoose); }

// --- language, refresh, return -------------------------------------------------------

void InputChoose::language_changed()
{
    TextFit::setText(ui->label_title, GuiLanguage::text("信源切换", "Source switch", "Переключение источника",
                                                        "Chuyển đổi nguồn", "信源切換"));
    TextFit::setText(button_inputcut, GuiLanguage::text("输入截取", "Input intercept", "Источник", "Chặn nguồn vào",
                                                        "輸入截取"));
    TextFit::setText(button_edid, GuiLanguage::text("设置EDID", "EDID Settings", "Настройка EDID", "Cài đặt EDID",
                                                    "設置EDID"));
    // Longer texts get wider buttons, and every choice ends at x = 780: 680 + 100, 640 + 140 and
    // 620 + 160.
    int x = 620, width = 160;
    switch (GuiLanguage::variant()) {
    case GuiLanguage::Chinese:
    case GuiLanguage::Traditional:
        x = 680;
        width = 100;
        break;
    case GuiLanguage::Russian:
    case GuiLanguage::Vietnamese:
        x = 640;
        width = 140;
        break;
    default:
        break;
    }
    // The crop-page button sits at y 310, with the EDID button below it at 370.
    button_inputcut->setGeometry(x, 310, width, 60);
    button_edid->setGeometry(x, 370, width, 60);
    TextFit::fit(button_inputcut);
    TextFit::fit(button_edid);
    // The list's texts (no signal, the badge) follow the language too.
    refreshList();
    // The form's fixed texts too, in the fonts the form gives them.
    TextFit::fitAll(this);
}

void InputChoose::syncUpdate(int event)
{
    if (GuiHandoff::languageChanged())
        language_changed();
    // Kept apart: the steps below take fresh copies of their own.
    const GuiHandoff::Copy &copy = GuiHandoff::copy();
    const RAM_PARA_BLOCK b = copy.live, s = copy.shadow;
    bool onChanged = false, summaryChanged = false;
    // For each window, a change of the on word means the strip is rebuilt, and a change of the
    // source word relabels that tile at once. A change in the six summary bytes means the signal
    // pictures are redrawn after the loop.
    for (int w = 0; w < 6; ++w) {
        const size_t r = RamPara::window(w);
        if (b.u16(r + RamPara::WIN_ON) != s.u16(r + RamPara::WIN_ON))
            onChanged = true;
        if (b.u16(r + RamPara::WIN_SOURCE) != s.u16(r + RamPara::WIN_SOURCE))
            input_source_changed(w);
        if (std::memcmp(b.bytes + RamPara::inputSummary(w), s.bytes + RamPara::inputSummary(w), 6) != 0)
            summaryChanged = true;
    }
    // Only the selected window and the listed input affect the list. A new source for the window
    // selects again; otherwise a new summary for the listed input just rebuilds the list.
    const size_t sel = RamPara::window(win_index) + RamPara::WIN_SOURCE;
    const size_t sum = RamPara::inputSummary(source_index);
    enum { None, Select, List } action = None;
    if (b.u16(sel) != s.u16(sel))
        action = Select;
    else if (std::memcmp(b.bytes + sum, s.bytes + sum, 6) != 0)
        action = List;
    if (onChanged) {
        // If the selected window is still on, the strip is rebuilt and then the list action is
        // carried out.
        if (b.u8(RamPara::window(win_index) + RamPara::WIN_ON) != 0) {
            initMenu();
            if (action == Select)
                image_select();
            else if (action == List)
                refreshList();
        } else {
            // If the selected window went off, selection falls back to window 0, which always has
            // a tile, and the strip is then rebuilt around it.
            win_index = 0;
            image_select();
            initMenu();
        }
    } else if (action == Select) {
        image_select();
    } else if (action == List) {
        refreshList();
    }
    const size_t crops = RamPara::CROP_RECORD, cropsSize = RamPara::CROP_RECORD_SIZE * RamPara::CROP_COUNT;
    // A changed crop table, or event 103, rebuilds the list and the counts. Returning early loses
    // nothing, because crop_source_num_update also redraws the signal pictures.
    if (event == 103 || std::memcmp(b.bytes + crops, s.bytes + crops, cropsSize) != 0) {
        refreshList();
        crop_source_num_update();
        return;
    }
    if (summaryChanged)
        source_check_update();
}

// On return, the texts and the list are rebuilt. Only a return from the crop page also refreshes
// the counts, names and pictures, since crops may have been added or removed there.
void InputChoose::returnedFrom(PageId::Value page)
{
    language_changed();
    initSource();
    if (page == PageId::InputCut)
        crop_source_num_update();
}
