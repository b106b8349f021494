/*
 * Runs the smart screen setup page: four menu buttons switch a stack of eight pages. These are the
 * shortcut wizard (pages 0-3: cabinet size, port, screen parameters and routing pattern), load
 * scan (pages 4-5: port, then a list of .jxfile files), parameter curing (page 6) and the mapping
 * switch (page 7). The wizard gathers its values as bytes of line_type, and each action ends in
 * startJob on the fpga_manage engine, which puts up a round progress bar; while g_qround_bar
 * exists, most navigation and choices are refused. All widgets are built in code and found again
 * by object name, so those names must match the on_..._clicked slots bound by connectSlotsByName
 * and the lookups in button and findChild.
 */
#include "gui/mapping/smartmapping.h"

#include "fpga/card_positions.h"
#include "fpga/card_progress.h"
#include "fpga/card_recovery.h"
#include "fpga/fpga_manage.h"
#include "fpga/usb_upgrade.h"
#include "gui/gui_language.h"
#include "gui/my_lineedit.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/QRoundProgressBar.h"
#include "gui/text_fit.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

SmartMapping *g_smartmapping = nullptr;

const char *const SmartMapping::kDeviceDir = "/data/smartmapping";
const char *const SmartMapping::kUsbDir = "/mnt/usb1/";

namespace {

const char *const kBordered = "color: rgb(255, 255, 255);\nborder:1px solid rgb(255, 255, 255);";
const char *const kGroupOff = "color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);";
// kGroupOn marks the chosen port group button and kGroupOff every other one.
const char *const kGroupOn = "background-color: #4777FF;color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);";
const char *const kMenuStyle = "QPushButton::checked{background-color: rgb(71, 119, 255);}\nQPushButton {color: rgb(255, 255, 255);}";

// Number fields: object name, stacked page, y, form value, accepted range, keypad titles.
struct Field {
    const char *name;
    int page, y;
    const char *value;
    uint16_t min, max;
    const char *zh, *tw, *other;
};
// Fields are looked up by object name in show_numberkeyboard_ui and confirmString, so each name
// appears once. min and max bound what the keypad accepts, and the limit of 255 for rows and
// columns keeps them within the single bytes on_Button_send stores.
const Field kFields[6] = {
    {"lineEdit_X", 0, 60, "128", 1, 65535, "箱体宽度", "箱體寬度", "width"},
    {"lineEdit_Y", 0, 115, "96", 1, 65535, "箱体高度", "箱體高度", "height"},
    {"lineEdit_line", 2, 60, "1", 1, 255, "箱体行数", "箱體行數", "rows"},
    {"lineEdit_column", 2, 115, "1", 1, 255, "箱体列数", "箱體列數", "lines"},
    {"lineEdit_horzion", 2, 225, "0", 0, 65535, "水平偏移", "水平偏移", "Horizontal"},
    {"lineEdit_vert", 2, 280, "0", 0, 65535, "垂直偏移", "垂直偏移", "Vertical"},
};

// A linear search; an unknown name gives null, and the callers then do nothing.
const Field *fieldNamed(const QString &name)
{
    for (const Field &f : kFields)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}


// A little-endian word of line_type.
void setLineWord(int at, uint16_t value)
{
    // line_type holds the wizard values as bytes: width at 0-1, height at 2-3, horizontal offset
    // at 4-5, vertical offset at 6-7, port at 8, rows at 9, columns at 10 and routing pattern at
    // 11. Storing a width of 384 (0x0180) at 0 puts 0x80 in byte 0 and 0x01 in byte 1.
    line_type[at] = uint8_t(value);
    line_type[at + 1] = uint8_t(value >> 8);
}

QLabel *stepLabel(QWidget *page, const char *name, const QRect &r)
{
    QLabel *l = PageWidgets::plainLabel(page, QString::fromLatin1(name), r, QString::fromLatin1(PageWidgets::kWhiteText));
    l->setFont(PageWidgets::points(page, 13));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QRect &r, int size, const char *style)
{
    QPushButton *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setFont(PageWidgets::points(parent, size));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QString::fromLatin1(style));
    return b;
}

QPushButton *mappingStepButton(QWidget *page, const char *name, int x)
{
    // Every wizard step button sits on the bottom row at y 340 and measures 180 by 50.
    return pushButton(page, name, QRect(x, 340, 180, 50), 15, kBordered);
}

void separator(QWidget *page, const char *name)
{
    QFrame *line = new QFrame(page);
    line->setObjectName(QString::fromLatin1(name));
    line->setGeometry(10, 120, 590, 1);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("border:1px solid rgb(133, 129, 153);"));
}

// The three group buttons of a port choice; the fourth is made and hidden.
void groupButtons(QWidget *page, int first)
{
    // With first set to 1 this makes Button_wlan1-4, and with first set to 5 Button_wlan5-8, at x
    // 85, 235, 385 and 535. Only the first three are shown, matching the three groups groupSelect
    // handles.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "Button_wlan" + QByteArray::number(first + i);
        QPushButton *b = pushButton(page, name.constData(), QRect(85 + 150 * i, 59, 130, 50), 14, kGroupOff);
        b->setVisible(i < 3);
    }
}

QString groupText(int group)
{
    // Group 0 reads ports 1~8, group 1 reads 9~16 and group 2 reads 17~24.
    const int a = 8 * group + 1, b = 8 * group + 8;
    return GuiLanguage::text("网口%1~%2", "LED%1~%2", "LED%1~%2", "LED%1~%2", "網口%1~%2").arg(a).arg(b);
}

QString noFileText()
{
    return GuiLanguage::text("无加载文件!", "No loaded file!", "Нет файлов для загрузки!", "Không có tập tin để tải!",
                             "無加載文件!");
}

QString routeText(int pattern)
{
    return GuiLanguage::text("走线%1", "Routing %1", "Схема %1", "Đi dây %1", "走線%1").arg(pattern);
}

} // namespace

SmartMapping::SmartMapping(QWidget *parent) : Page(PageId::SmartMapping, g_smartmapping, this, parent)
{
    PageFrame::setup(this, QStringLiteral("SmartMapping"));
    buildForm();
    // The form must be built before these lookups; group 0 of the wizard and the shortcut menu
    // start selected.
    current_group_button = button("Button_wlan1");
    current_menu_button = button("Button_shortcut");
    current_menu_button->setStyleSheet(PageWidgets::selectedStyle());
    // Port 0 and routing pattern 1 are the starting wizard values in line_type.
    line_type[8] = 0;
    line_type[11] = 1;
    // Binds the on_<name>_clicked slots to the widgets buildForm named, so it has to come after
    // the form is built.
    QMetaObject::connectSlotsByName(this);
    for (const Field &f : kFields)
        connect(findChild<My_lineEdit *>(QString::fromLatin1(f.name)), &My_lineEdit::send_show, this,
                &SmartMapping::show_numberkeyboard_ui);
    // The engine's progress reaches the ring through this page, queued to the
    // GUI thread: once the page is gone nothing is delivered to it.
    if (fpga_manage *engine = fpga_manage::p_fpga_manage)
        connect(engine->job_progress(), &card_progress::progress, this, &SmartMapping::sig_qround_bar_update,
                Qt::QueuedConnection);
    // The page opens on step 1 of the wizard; language_changed fills every text, and line_select
    // shows pattern 1 on the routing button.
    showPage(0);
    language_changed();
    line_select(1);
    file_list_shown = 0;
}

void SmartMapping::buildForm()
{
    setFont(PageWidgets::points(this, 15));
    // label_title is looked up, not made here, so it must already exist under the page when
    // buildForm runs.
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setGeometry(155, 15, 500, 42);
    title->setFont(PageWidgets::points(this, 18));
    title->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText));
    const char *menu[4] = {"Button_shortcut", "Button_loadscan", "Button_paraweld", "Button_mapping"};
    for (int i = 0; i < 4; ++i)
        pushButton(this, menu[i], QRect(20, 78 + 74 * i, 140, 60), 13, kMenuStyle);
    QFrame *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(170, 68, 610, 400);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("border:1px solid rgb(133, 129, 153);"));
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("stackedWidget"));
    stack->setGeometry(171, 69, 608, 398);
    // The order of these eight pages gives the indices showPage uses: 0-3 for the wizard, 4-5 for
    // load scan, 6 for curing and 7 for mapping.
    for (const char *name : {"page", "page_2", "page_3", "page_4", "page_5", "page_6", "page_7", "page_8"}) {
        QWidget *page = new QWidget(stack);
        page->setObjectName(QString::fromLatin1(name));
        stack->addWidget(page);
    }
    buildWizard();
    buildLoadPages();
}

void SmartMapping::buildWizard()
{
    QWidget *p0 = stack->widget(0), *p1 = stack->widget(1), *p2 = stack->widget(2), *p3 = stack->widget(3);
    stepLabel(p0, "label_step1", QRect(10, 10, 491, 30));
    stepLabel(p0, "label_boxwidth", QRect(10, 65, 261, 30));
    stepLabel(p0, "label_boxheight", QRect(10, 120, 261, 30));
    mappingStepButton(p0, "Button_next", 418);

    stepLabel(p1, "label_step2", QRect(10, 10, 451, 30));
    mappingStepButton(p1, "Button_next_2", 418);
    mappingStepButton(p1, "Button_front_2", 223);
    groupButtons(p1, 1);
    separator(p1, "line_2");

    stepLabel(p2, "label_step3", QRect(10, 10, 431, 30));
    stepLabel(p2, "label_boxline", QRect(10, 65, 281, 30));
    stepLabel(p2, "label_boxlcolumn", QRect(10, 120, 281, 30));
    stepLabel(p2, "label_routeway", QRect(10, 175, 321, 30));
    stepLabel(p2, "label_horizon", QRect(10, 230, 341, 30));
    stepLabel(p2, "label_vert", QRect(10, 280, 341, 30));
    pushButton(p2, "Button_route", QRect(398, 170, 200, 40), 15, kBordered);
    mappingStepButton(p2, "Button_send", 418);
    mappingStepButton(p2, "Button_front_3", 223);

    // Each number field goes on the stacked page its entry names, at x 398 and the entry's y, and
    // starts with the entry's form value.
    for (const Field &f : kFields) {
        My_lineEdit *e = new My_lineEdit(stack->widget(f.page));
        e->setObjectName(QString::fromLatin1(f.name));
        e->setGeometry(398, f.y, 200, 40);
        e->setFont(PageWidgets::points(this, 14));
        e->setAlignment(Qt::AlignCenter);
        e->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(33, 36, 53);"));
        e->setText(QString::fromLatin1(f.value));
    }

    for (int k = 1; k <= 16; ++k) {
        QToolButton *b = new QToolButton(p3);
        b->setObjectName(QStringLiteral("Button_route%1").arg(k));
        // Sixteen pattern buttons sit in a five-column grid: button 7 lands in column 1, row 1 at
        // 130,115, and button 16 sits alone in row 3 at 10,305.
        b->setGeometry(10 + 120 * ((k - 1) % 5), 20 + 95 * ((k - 1) / 5), 80, 80);
        b->setFont(PageWidgets::points(this, 9));
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText));
        connect(b, &QToolButton::clicked, this, &SmartMapping::zuv_button_route_clicked);
    }
    // The cancel button is then moved up 10 px from the usual step-button row.
    mappingStepButton(p3, "Button_cancel", 410)->move(410, 330);
}

void SmartMapping::buildLoadPages()
{
    QWidget *p4 = stack->widget(4), *p5 = stack->widget(5), *p6 = stack->widget(6), *p7 = stack->widget(7);
    stepLabel(p4, "label_step1_5", QRect(10, 10, 431, 30));
    mappingStepButton(p4, "Button_next_5", 420);
    groupButtons(p4, 5);
    separator(p4, "line");

    stepLabel(p5, "label_step2_6", QRect(10, 10, 531, 30));
    stepLabel(p5, "label_step2_7", QRect(10, 50, 590, 30));
    mappingStepButton(p5, "Button_front_6", 220);
    mappingStepButton(p5, "Button_load", 410);

    stepLabel(p6, "label_step1_6", QRect(10, 10, 551, 30));
    mappingStepButton(p6, "Button_confirm", 410);

    stepLabel(p7, "label_step1_7", QRect(10, 10, 311, 30));
    // The mapping switch starts showing off; on_Button_mapping_clicked reads the real state when
    // the page opens.
    QPushButton *state = pushButton(p7, "Button_mapping_state", QRect(490, 10, 70, 32), 15, "");
    state->setFlat(true);
    GuiLanguage::setIcon(state, GuiLanguage::png(QStringLiteral("button_off")), QSize(70, 32));
}

QPushButton *SmartMapping::button(const char *name) const { return findChild<QPushButton *>(QString::fromLatin1(name)); }

int SmartMapping::stackIndex() const { return stack->currentIndex(); }

void SmartMapping::showPage(int index) { stack->setCurrentIndex(index); }

// The page cannot be left while a progress bar exists.
bool SmartMapping::backAllowed() const { return !g_qround_bar; }

void SmartMapping::button_select(QPushButton *b)
{
    PageWidgets::moveSelection(current_menu_button, b);
    current_menu_button = b;
}

// --- texts -------------------------------------------------------------------

void SmartMapping::stepTexts()
{
    static const PageWidgets::Text kTexts[] = {
        {"label_step1", "步骤1箱体设置", "Step 1 Cabinet setup", "Шаг 1 Размер кабинета", "Bước 1 Cài đặt tủ", "步驟1箱體設置"},
        {"label_boxwidth", "箱体宽度", "Cabinet width", "Ширина кабинета", "Chiều rộng tủ", "箱體寬度"},
        {"label_boxheight", "箱体高度", "Cabinet height", "Высота кабинета", "Chiều cao tủ", "箱體高度"},
        {"Button_next", "下一步", "Next", "Далее", "Tiếp theo", "下一步"},
        {"Button_next_2", "下一步", "Next", "Далее", "Tiếp theo", "下一步"},
        {"label_step2", "步骤2选择网口", "Step 2 Select port", "Шаг 2 Выбор порта", "Bước 2 Chọn cổng", "步驟2選擇網口"},
        {"Button_front_2", "上一步", "Previous", "Назад", "Quay lại", "上一步"},
        {"Button_front_3", "上一步", "Previous", "Назад", "Quay lại", "上一步"},
        {"label_step3", "步骤3屏参设置", "Step 3 Screen parameter setting", "Шаг 3 Параметры экрана",
         "Bước 3 Cài đặt thông số màn hình", "步驟3屏參設置"},
        {"label_boxline", "箱体行数", "Number of Cabinet in rows", "Кабинетов в строке", "Số tủ theo hàng", "箱體行數"},
        {"label_boxlcolumn", "箱体列数", "Number of Cabinet in lines", "Кабинетов в столбце", "Số tủ theo cột", "箱體列數"},
        {"label_routeway", "屏体走线方式", "Screen alignment mode", "Схема подключения", "Cách đi dây màn hình", "屏體走線方式"},
        {"label_horizon", "水平偏移", "Horizontal offset", "Смещение по горизонтали", "Độ lệch ngang", "水平偏移"},
        {"label_vert", "垂直偏移", "Vertical offset", "Смещение по вертикали", "Độ lệch dọc", "垂直偏移"},
        {"Button_send", "发送", "Send", "Отправить", "Gửi", "發送"},
        {"Button_cancel", "取消", "Cancle", "Отмена", "Hủy bỏ", "取消"},
        {"label_step1_5", "步骤1选择网口", "Step 1 Select network port", "Шаг 1 Выбор порта", "Bước 1 Chọn cổng mạng",
         "步驟1選擇網口"},
        {"Button_next_5", "下一步", "Next", "Далее", "Tiếp theo", "下一步"},
        {"label_step2_6", "步骤2加载扫描参数", "Step 2 Upload scan parameters", "Шаг 2 Загрузка параметров",
         "Bước 2 Tải thông số quét", "步驟2加載掃描參數"},
        {"label_step2_7", "检测到以下屏参文件", "Detected the following screen parameter files", "Найдены файлы параметров",
         "Đã tìm thấy các tập tin thông số sau", "檢測到以下屏參文件"},
        {"Button_front_6", "上一步", "Previous", "Назад", "Quay lại", "上一步"},
        {"Button_load", "加载", "Load", "Загрузить", "Tải", "加載"},
        {"label_step1_6", "参数固化操作", "Parameter curing operation", "Сохранение параметров в картах",
         "Lưu thông số vào thẻ", "參數固化操作"},
        {"Button_confirm", "确定", "OK", "OK", "Đồng ý", "確定"},
        {"label_step1_7", "Mapping开关", "Mapping switch", "Mapping вкл/выкл", "Công tắc Mapping", "Mapping開關"},
    };
    PageWidgets::setTexts(this, kTexts);
    // The wizard's group buttons 1-3 and the load page's 5-7 get the same texts; the hidden 4 and
    // 8 get none.
    for (int g = 0; g < 3; ++g) {
        TextFit::setText(button(QByteArray("Button_wlan" + QByteArray::number(g + 1)).constData()), groupText(g));
        TextFit::setText(button(QByteArray("Button_wlan" + QByteArray::number(g + 5)).constData()), groupText(g));
    }
    for (int k = 1; k <= 16; ++k) {
        QToolButton *b = findChild<QToolButton *>(QStringLiteral("Button_route%1").arg(k));
        b->setText(routeText(k));
        // Each pattern button shows its number and its own line picture.
        GuiLanguage::setIcon(b, GuiLanguage::png(QStringLiteral("line%1").arg(k)), QSize(48, 48));
    }
}

void SmartMapping::language_changed()
{
    stepTexts();
    const int page = stack->currentIndex();
    // The port tiles are rebuilt, because their texts depend on the language, but only on the
    // pages that show them; the routing button is refreshed from line_type[11] on pages 2 and 3.
    if (current_menu_button == button("Button_shortcut")) {
        if (page == 1)
            wlan_init(0);
        if (page == 3 || page == 2)
            line_select(line_type[11].load());
    } else if (current_menu_button == button("Button_loadscan") && page == 4) {
        wlan_init(1);
    }
    // Counting first lets the load button below turn gray when no scan file exists, which also
    // makes on_Button_loadscan refuse.
    countScanFiles();
    static const PageWidgets::Text kMenu[] = {
        {"label_title", "智能调屏", "Smart debugging screen", "Умная настройка экрана", "Gỡ lỗi màn hình thông minh",
         "智能調屏"},
        {"Button_shortcut", "快捷点屏", "Debugging\nscreen", "Быстрая\nнастройка", "Gỡ lỗi\nmàn hình", "快捷點屏"},
        {"Button_loadscan", "加载扫描", "Load scan", "Загрузка\nскана", "Tải quét", "加載掃描"},
        {"Button_paraweld", "参数固化", "Curing\nparameter", "Сохранение\nпараметров", "Lưu\nthông số", "參數固化"},
        {"Button_mapping", "Mapping", "Mapping", "Mapping", "Mapping", "Mapping"},
    };
    PageWidgets::setTexts(this, kMenu);
    QPushButton *load = button("Button_loadscan");
    if (scan_file_count == 0)
        load->setStyleSheet(QStringLiteral("background-color: gray;border:2px;color: #FFFFFF"));
    else if (load == current_menu_button)
        load->setStyleSheet(QStringLiteral("background-color: rgb(71, 119, 255);color: #FFFFFF"));
    else
        load->setStyleSheet(QStringLiteral("background-color:#10101C;color: #FFFFFF"));
    // The no-file label exists only while the file list is empty.
    if (QLabel *none = findChild<QLabel *>(QStringLiteral("label_nofile")))
        TextFit::setText(none, noFileText());
}

void SmartMapping::syncUpdate(int event)
{
    switch (event) {
    // Event 100 is ignored here. Event 101 rebuilds the file list only while it is shown, and 102
    // always rebuilds it, which also brings page 5 to the front; any other event goes to Page.
    case 100:
        break;
    case 101:
        if (file_list_shown == 1)
            buildFileList();
        break;
    case 102:
        buildFileList();
        break;
    default:
        Page::syncUpdate(event);
        break;
    }
}

// --- the wizard ------------------------------------------------------------------

bool SmartMapping::menuSelect(const char *name, int page)
{
    // No switching while a job runs; the return value tells callers whether the page changed.
    // Leaving clears file_list_shown, so event 101 no longer rebuilds the list.
    if (g_qround_bar)
        return false;
    button_select(button(name));
    showPage(page);
    file_list_shown = 0;
    return true;
}

void SmartMapping::on_Button_shortcut_clicked() { menuSelect("Button_shortcut", 0); }

// A text that is not a number gives 0, and the result is cut to 16 bits.
uint16_t SmartMapping::fieldValue(const char *name) const
{
    // The keypad lets only numbers of the field's range in; the form values are such numbers.
    return static_cast<uint16_t>(findChild<My_lineEdit *>(QString::fromLatin1(name))->text().toUInt());
}

void SmartMapping::on_Button_next_clicked()
{
    // Width and height are stored on leaving step 1; the port comes from tile clicks and the rest
    // from on_Button_send.
    setLineWord(0, fieldValue("lineEdit_X"));
    setLineWord(2, fieldValue("lineEdit_Y"));
    // Selecting group 0 rebuilds the wizard's port tiles before page 1 is shown.
    on_Button_wlan1_clicked();
    showPage(1);
}

void SmartMapping::on_Button_front_2_clicked() { showPage(0); }

void SmartMapping::on_Button_next_2_clicked()
{
    showPage(2);
    // The routing button is refreshed from the stored pattern each time step 3 opens.
    line_select(line_type[11].load());
}

void SmartMapping::on_Button_front_3_clicked()
{
    if (g_qround_bar)
        return;
    showPage(1);
    wlan_init(0);
}

void SmartMapping::on_Button_route_clicked() { showPage(3); }

void SmartMapping::zuv_button_route_clicked()
{
    const QString name = sender() ? sender()->objectName() : QString();
    bool ok = false;
    // The number follows the Button_route prefix, so Button_route12 gives 12; anything outside
    // 1-16 is ignored.
    const int k = name.mid(int(qstrlen("Button_route"))).toInt(&ok);
    if (!ok || k < 1 || k > 16)
        return;
    line_select(k);
    on_Button_next_2_clicked();
}

// Cancel leaves the pattern as it was and returns to step 3.
void SmartMapping::on_Button_cancel_clicked() { on_Button_next_2_clicked(); }

void SmartMapping::line_select(int pattern)
{
    QPushButton *route = button("Button_route");
    // Only patterns 1-16 have a picture; the text and the stored byte follow any value.
    if (pattern >= 1 && pattern <= 16)
        GuiLanguage::setIcon(route, GuiLanguage::png(QStringLiteral("line%1").arg(pattern)), QSize(30, 30));
    TextFit::setText(route, routeText(pattern));
    line_type[11] = uint8_t(pattern);
}

void SmartMapping::on_Button_send_clicked()
{
    // Refused while a bar exists, when there is no engine, or while the engine's job() is nonzero.
    if (g_qround_bar || !fpga_manage::p_fpga_manage || fpga_manage::p_fpga_manage->job() != 0)
        return;
    setLineWord(4, fieldValue("lineEdit_horzion"));
    setLineWord(6, fieldValue("lineEdit_vert"));
    // Rows and columns are stored as single bytes; their fields accept 1-255.
    line_type[9] = uint8_t(fieldValue("lineEdit_line"));
    line_type[10] = uint8_t(fieldValue("lineEdit_column"));
    startJob(1, 0);
}

// --- port choice -----------------------------------------------------------------

void SmartMapping::groupSelect(int group, int which)
{
    // Group g of set which maps to Button_wlan(g+1+4*which), so group 2 of the load set is
    // Button_wlan7.
    QPushButton *b = button(QByteArray("Button_wlan" + QByteArray::number(group + 1 + 4 * which)).constData());
    if (current_group_button)
        current_group_button->setStyleSheet(QString::fromLatin1(kGroupOff));
    current_group_button = b;
    b->setStyleSheet(QString::fromLatin1(kGroupOn));
    port_group = group;
    // The tile index starts over at 0 for the new group; line_type[8] keeps the stored port until
    // a tile is clicked.
    port_tile = 0;
    wlan_init(which);
}

void SmartMapping::on_Button_wlan1_clicked() { groupSelect(0, 0); }
void SmartMapping::on_Button_wlan2_clicked() { groupSelect(1, 0); }
void SmartMapping::on_Button_wlan3_clicked() { groupSelect(2, 0); }
void SmartMapping::on_Button_wlan5_clicked() { groupSelect(0, 1); }
void SmartMapping::on_Button_wlan6_clicked() { groupSelect(1, 1); }
void SmartMapping::on_Button_wlan7_clicked() { groupSelect(2, 1); }

void SmartMapping::wlan_init(int which)
{
    // Deleting the old frame removes its tiles, labels and buttons; on the first call port_frame
    // is null and the delete does nothing. A which of 0 builds on the wizard's page 1, and any
    // other value builds on the load page 4.
    delete port_frame;
    port_frame = new QFrame(stack->widget(which == 0 ? 1 : 4));
    port_frame->setObjectName(QStringLiteral("port_frame"));
    port_frame->setGeometry(1, 135, 608, 165);
    const QString offline = GuiLanguage::png(QStringLiteral("offline"));
    for (int i = 0; i < 8; ++i) {
        const int c = i % 4, r = i / 4;
        // Group 1, tile 3 is port 11, shown as LED12; the tile of the stored port gets the green
        // border.
        const int port = port_group * 8 + i;
        QFrame *tile = new QFrame(port_frame);
        tile->setObjectName(QStringLiteral("tile_%1").arg(i));
        tile->setGeometry(9 + 150 * c, 14 + 75 * r, 130, 60);
        tile->setStyleSheet(port == line_type[8].load() ? QStringLiteral("background-color: #212435;border:1px solid #00D65B;")
                                                        : QStringLiteral("background-color: #212435;border:1px solid #FFFFFF;"));
        tile_frames[i] = tile;
        QLabel *icon = new QLabel(port_frame);
        icon->setGeometry(59 + 150 * c, 17 + 75 * r, 32, 28);
        icon->setScaledContents(true);
        GuiLanguage::setPixmap(icon, offline);
        QLabel *text = PageWidgets::plainLabel(port_frame, QStringLiteral("tile_text_%1").arg(i),
                                               QRect(29 + 150 * c, 45 + 75 * r, 91, 28),
                                               QStringLiteral("background-color: #212435;color: #FFFFFF"));
        text->setFont(PageWidgets::points(this, 12));
        text->setAlignment(Qt::AlignCenter);
        TextFit::setText(text, GuiLanguage::text("网口LED%1", "LED%1", "LED%1", "LED%1", "網口LED%1").arg(port + 1));
        // The button's object name is the tile index, read back in zuv_button_wlan_clicked.
        QPushButton *b = PageWidgets::flatButton(port_frame, QString::number(i), QRect(10 + 150 * c, 15 + 75 * r, 128, 58));
        connect(b, &QPushButton::clicked, this, &SmartMapping::zuv_button_wlan_clicked);
    }
    port_frame->show();
}

void SmartMapping::zuv_button_wlan_clicked()
{
    bool ok = false;
    // A name that is not a number from 0 to 7 is ignored.
    const int tile = sender() ? sender()->objectName().toInt(&ok) : -1;
    if (!ok || tile < 0 || tile > 7)
        return;
    if (tile_frames[port_tile])
        tile_frames[port_tile]->setStyleSheet(QStringLiteral("background-color: #212435;border:1px solid #FFFFFF;"));
    port_tile = tile;
    // Group 2, tile 5 stores port 21.
    line_type[8] = uint8_t(port_group * 8 + port_tile);
    tile_frames[port_tile]->setStyleSheet(QStringLiteral("background-color: #212435;border:1px solid #00D65B;"));
}

// --- keypad ----------------------------------------------------------------------

void SmartMapping::show_numberkeyboard_ui(QString)
{
    My_lineEdit *field = qobject_cast<My_lineEdit *>(sender());
    const Field *f = field ? fieldNamed(field->objectName()) : nullptr;
    if (!f)
        return;
    const int v = GuiLanguage::variant();
    // The Chinese and Traditional variants get their own keypad titles; every other language gets
    // the English one.
    const char *title = v == GuiLanguage::Chinese ? f->zh : v == GuiLanguage::Traditional ? f->tw : f->other;
    PageWidgets::askNumber(this, field, QString::fromUtf8(title));
}

void SmartMapping::confirmString(QString text)
{
    // g_lineedit names the field being edited; its entry gives the range takeNumber enforces, and
    // for an unknown field the text is dropped.
    const Field *f = g_lineedit ? fieldNamed(g_lineedit->objectName()) : nullptr;
    if (f)
        PageWidgets::takeNumber(this, text, f->min, f->max);
}

// --- jobs --------------------------------------------------------------------------

bool SmartMapping::startJob(uint8_t op, uint32_t arg)
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    // Only one job runs at a time: the call is refused while a bar exists, when there is no
    // engine, or when start_job declines.
    if (g_qround_bar || !engine || !engine->start_job(op, arg))
        return false;
    QRoundProgressBar::create_qround_bar(this);
    // Engine progress, connected to sig_qround_bar_update in the constructor, is passed on to the
    // new bar.
    connect(this, &SmartMapping::sig_qround_bar_update, g_qround_bar, &QRoundProgressBar::para_sync);
    return true;
}

void SmartMapping::on_Button_confirm_clicked()
{
    if (g_qround_bar)
        return;
    startJob(3, 0);
}

bool SmartMapping::mappingOn() const
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    if (!engine)
        return false;
    // Both reads come first so that bus() holds fresh values; mapping counts as on only when bit
    // 0x80 is set in both registers checked.
    engine->read_from_register(0, 0);
    engine->read_from_register(0, 1);
    return (engine->bus().reg(0, 0) & 0x80) && (engine->bus().reg(1, 0) & 0x80);
}

void SmartMapping::showMappingState(bool on)
{
    GuiLanguage::setIcon(button("Button_mapping_state"), GuiLanguage::png(on ? QStringLiteral("button_on") : QStringLiteral("button_off")),
                         QSize(70, 32));
}

void SmartMapping::on_Button_mapping_clicked()
{
    if (menuSelect("Button_mapping", 7))
        showMappingState(mappingOn());
}

void SmartMapping::on_Button_mapping_state_clicked()
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    // Refused while a job runs, before any register is touched.
    if (g_qround_bar || !engine || engine->job() != 0 || engine->upgrade()->requested())
        return;
    // The switch toggles from the state read back now, not from the icon. The register writes
    // happen before startJob, and the icon changes only if the job starts.
    const bool on = !mappingOn();
    const uint8_t value = on ? 0x80 : 0x00;
    engine->write_to_register(0, 0x80, value, 0);
    engine->write_to_register(0, 0x80, value, 1);
    if (startJob(4, on ? 9 : 0))
        showMappingState(on);
}

// --- load scan ---------------------------------------------------------------------

void SmartMapping::on_Button_paraweld_clicked() { menuSelect("Button_paraweld", 6); }

void SmartMapping::on_Button_loadscan_clicked()
{
    // With no scan file counted, the button does nothing; otherwise it opens page 4 with group 0
    // of the load set selected.
    if (scan_file_count != 0 && menuSelect("Button_loadscan", 4))
        on_Button_wlan5_clicked();
}

QStringList SmartMapping::scanFiles(const char *dir, int limit)
{
    QDir d(platform::Paths::map(QString::fromLatin1(dir)));
    QStringList out;
    // A limit of 0 or less, or a missing directory, gives an empty list.
    if (limit <= 0 || !d.exists())
        return out;
    // The directory is read at its mapped place, but the returned paths keep the given prefix,
    // with one '/' added if it lacks one.
    QString prefix = QString::fromLatin1(dir);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QFileInfoList entries =
        d.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &e : entries) {
        // Only regular files count, no links, sorted by name without regard to case. The suffix is
        // the text after the last dot and is compared with case, so x.tar.jxfile counts and
        // a.JXFILE does not.
        if (e.suffix() != QLatin1String("jxfile"))
            continue;
        out << prefix + e.fileName();
        if (out.size() == limit)
            break;
    }
    return out;
}

void SmartMapping::countScanFiles()
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    // The engine's list of received mapping files gives the count when it reads the device
    // directory with result 0. When the count is still 0 afterwards, the USB files are counted
    // instead.
    if (engine && engine->rcv_files() && engine->rcv_files()->get_dir_file(QString::fromLatin1(kDeviceDir)) == 0)
        scan_file_count = engine->rcv_files()->mapping_files().size();
    if (scan_file_count == 0)
        scan_file_count = scanFiles(kUsbDir, kMaxFiles).size();
}

void SmartMapping::on_Button_next_5_clicked() { buildFileList(); }

void SmartMapping::buildFileList()
{
    // Device files come first and USB files fill the rest, so the list never holds more than
    // kMaxFiles paths.
    file_paths = scanFiles(kDeviceDir, kMaxFiles);
    local_file_count = file_paths.size();
    file_paths += scanFiles(kUsbDir, kMaxFiles - local_file_count);
    file_total = file_paths.size();
    // The index of the last page of five rows: 0 files give 0, 5 give 0, 6 give 1 and 11 give 2.
    last_page = file_total / 5 - (file_total % 5 == 0 && file_total > 0 ? 1 : 0);
    current_page = 0;
    file_list_shown = 1;
    scan_file_list();
}

void SmartMapping::rowStyle(int row, bool selected)
{
    if (row < 0 || row > 4 || !file_labels[row])
        return;
    // Rows from the device directory show white text and USB rows green; a selected row gets the
    // blue background.
    const bool device = current_page * 5 + row < local_file_count;
    static const char *const styles[2][2] = {
        {"background-color: rgb(33, 36, 53);color: #00FF00", "background-color:#4777FF;color: #00FF00;"},
        {"background-color: rgb(33, 36, 53);color: #FFFFFF", "background-color:#4777FF;color: #FFFFFF"}};
    file_labels[row]->setStyleSheet(QString::fromLatin1(styles[device][selected]));
}

void SmartMapping::scan_file_list()
{
    // While a job runs the engine works on its own copy of the chosen path;
    // the list may be rebuilt, the choice stays as it is until the job ends.
    const bool choose = !g_qround_bar;
    delete file_frame;
    for (QLabel *&l : file_labels)
        l = nullptr;
    // Every rebuild, including a page turn, selects the first row of the shown page.
    file_index = 0;
    if (choose)
        g_jxfile_name.set(QString());
    QWidget *page = stack->widget(5);
    file_frame = new QFrame(page);
    file_frame->setObjectName(QStringLiteral("frame_file"));
    file_frame->setGeometry(10, 90, 580, 240);
    file_frame->setStyleSheet(QStringLiteral("#frame_file{background-color: rgb(33, 36, 53);border:1px solid #FFFFFF;}"));
    QFont font = PageWidgets::points(this, 15);
    // An empty list shows only the no-file label.
    if (file_total == 0) {
        QLabel *none = PageWidgets::plainLabel(file_frame, QStringLiteral("label_nofile"), QRect(5, 5, 570, 40),
                                               QStringLiteral("background-color: rgb(33, 36, 53);color: #FFFFFF"));
        none->setFont(font);
        none->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        TextFit::setText(none, noFileText());
    } else {
        // Page 1 of 12 files shows indices 5-9; the last page shows whatever remains.
        const int end = qMin((current_page + 1) * 5, file_total);
        for (int i = current_page * 5; i < end; ++i) {
            const int k = i - current_page * 5;
            const QString path = file_paths.at(i);
            const QStringList parts = path.split(QLatin1Char('/'));
            // A path with fewer than four parts leaves its row empty and its label null.
            if (parts.size() < 4)
                continue;
            QString name = parts.at(3);
            name.remove(QLatin1Char('\n'));
            QLabel *l = PageWidgets::plainLabel(file_frame, QStringLiteral("file_%1").arg(k), QRect(5, 5 + 45 * k, 520, 40), QString());
            l->setFont(font);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            l->setText(name);
            // file_row_paths keeps the full path of each shown row for zuv_button_file_clicked.
            file_row_paths[k] = path;
            file_labels[k] = l;
            const bool selected = i == file_index;
            rowStyle(k, selected);
            if (selected && choose)
                g_jxfile_name.set(path);
            // The row button's object name is the row number on this page.
            QPushButton *b = PageWidgets::flatButton(file_frame, QString::number(k), QRect(5, 5 + 45 * k, 520, 40));
            connect(b, &QPushButton::clicked, this, &SmartMapping::zuv_button_file_clicked);
        }
    }
    const QString arrowStyle = QStringLiteral("background-color: rgb(33, 36, 53);");
    // The arrows appear only when there is a page before or after the shown one.
    if (current_page >= 1) {
        QPushButton *prev = PageWidgets::imageButton(file_frame, QStringLiteral("previous_button"), QStringLiteral("previous"),
                                                     QRect(530, 5, 50, 50));
        prev->setStyleSheet(arrowStyle);
        connect(prev, &QPushButton::clicked, this, &SmartMapping::zuv_Button_previous_clicked);
    }
    if (current_page < last_page) {
        QPushButton *next = PageWidgets::imageButton(file_frame, QStringLiteral("next_button"), QStringLiteral("next"),
                                                     QRect(530, 185, 50, 50));
        next->setStyleSheet(arrowStyle);
        connect(next, &QPushButton::clicked, this, &SmartMapping::zuv_Button_next_clicked);
    }
    file_frame->show();
    showPage(5);
}

void SmartMapping::zuv_button_file_clicked()
{
    if (g_qround_bar)
        return;
    bool ok = false;
    const int row = sender() ? sender()->objectName().toInt(&ok) : -1;
    // Rows outside 0-4, or rows left empty, are ignored.
    if (!ok || row < 0 || row > 4 || !file_labels[row])
        return;
    rowStyle(file_index, false);
    file_index = row;
    g_jxfile_name.set(file_row_paths[row]);
    rowStyle(row, true);
}

void SmartMapping::zuv_Button_previous_clicked()
{
    if (g_qround_bar)
        return;
    current_page = qMax(0, current_page - 1);
    scan_file_list();
}

void SmartMapping::zuv_Button_next_clicked()
{
    if (g_qround_bar)
        return;
    // Moving past the last page wraps round to page 0, while previous stops at 0.
    current_page = current_page + 1 > last_page ? 0 : current_page + 1;
    scan_file_list();
}

void SmartMapping::on_Button_front_6_clicked()
{
    if (g_qround_bar)
        return;
    // Goes back to the port choice of the load set, with its tiles rebuilt.
    showPage(4);
    wlan_init(1);
}

void SmartMapping::on_Button_load_clicked()
{
    // Loading needs a chosen path, at least one counted scan file and no progress bar.
    if (g_qround_bar || g_jxfile_name.get().isEmpty() || scan_file_count == 0)
        return;
    startJob(2, 0);
}
