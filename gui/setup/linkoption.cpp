/*
 * Builds the communication page and its three tabs, then answers button clicks, keypad entries and
 * sync events. The constructor builds every child, selects the serial tab, fills the twelve octet
 * fields from the stored address, mask and gateway, and only then connects slots by name, so each
 * button's objectName must match its on_<name>_clicked slot. Each octet field opens the shared
 * keypad through show_numberkeyboard_ui, which records the field's name; confirmString then uses
 * that name to mirror address octets into the gateway row. Apply composes the rows, returns early
 * when nothing changed, validates and stores. The USB tab rescans on each visit and on events 101
 * and 102, and rebuilds its list frame from package_paths and row_marks, while upgrade_started
 * keeps OK from starting a second upgrade until event 101 clears it.
 */
#include "gui/setup/linkoption.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "fpga/usb_upgrade.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/my_lineedit.h"
#include "gui/network_address.h"
#include "gui/number_entry.h"
#include "gui/numberkeyboard.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/setup/usb_packages.h"
#include "gui/text_fit.h"
#include "platform/line_log.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <cstdio>

LinkOption *g_linkoption = nullptr;

namespace {

// White text in a 1 px white frame; the serial values, the USB OK button and the network Cancel
// and Apply buttons use it.
const char *const kFramed = "color: rgb(255, 255, 255);\nborder:1px solid rgb(255, 255, 255);";

// The three octet rows: object name prefix, dot label prefix, y on the tab.
struct Row {
    const char *field;
    const char *dot;
    int y;
};
// Object names are built as prefix plus 1..4 for fields and 1..3 for dots, so "lineEditIp" gives
// lineEditIp1 to lineEditIp4 at y 130; fillRow, rowAddress, rowsValid and confirmString all look
// fields up by these names.
const Row kRows[3] = {{"lineEditIp", "labelIpDot", 130}, {"lineEditMask", "labelMaskDot", 195},
                      {"lineEditGate", "labelGateDot", 260}};
// Fields are 70 px wide and dots 18, so each row is contiguous: field 150..220, dot 220..238,
// field 238..308, and so on up to 484.
const int kOctetX[4] = {150, 238, 326, 414};
const int kDotX[3] = {220, 308, 396};

QFont pointFont(const QWidget *w, int points)
{
    // Starts from the widget's own font, so family and style are inherited and only the point size
    // changes.
    QFont f = w->font();
    f.setPointSize(points);
    return f;
}

QLabel *linkLabel(QWidget *parent, const char *name, const QRect &r, int points, const QString &style)
{
    // The object name is also what PageWidgets::setTexts and findChild use to find the label
    // later.
    QLabel *l = PageWidgets::plainLabel(parent, QString::fromLatin1(name), r, style);
    l->setFont(pointFont(parent, points));
    return l;
}

QPushButton *linkButton(QWidget *parent, const char *name, const QRect &r, int points, const QString &style)
{
    QPushButton *b = new QPushButton(parent);
    // The name lets connectSlotsByName attach the matching on_<name>_clicked slot.
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setFont(pointFont(parent, points));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(style);
    return b;
}

// The frame of an octet field or dot: white top and bottom, and the row's
// outer ends closed left and right.
QString rowBorder(const char *kind, bool left, bool right)
{
    // For example, rowBorder("QLineEdit", true, false) frames the first octet top, bottom and left
    // only; the dots pass false twice, so the four fields and three dots read as one closed box.
    QString s = QStringLiteral("%1{color: rgb(255, 255, 255);background-color: rgb(33, 36, 53);"
                               "border-top:1px solid rgb(255, 255, 255);border-bottom:1px solid rgb(255, 255, 255);")
                    .arg(QLatin1String(kind));
    if (left)
        s += QStringLiteral("border-left:1px solid rgb(255, 255, 255);");
    if (right)
        s += QStringLiteral("border-right:1px solid rgb(255, 255, 255);");
    return s + QLatin1Char('}');
}

} // namespace

// Build order matters: buildTabs creates the stack and tab buttons that on_Button_com_clicked
// needs, the octet fields must exist before fillRow, and connectSlotsByName connects only the
// children that exist when it runs.
LinkOption::LinkOption(QWidget *parent) : Page(PageId::LinkOption, g_linkoption, this, parent)
{
    PageFrame::setup(this, QStringLiteral("LinkOption"));
    setFont(pointFont(this, 15));
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setGeometry(135, 15, 524, 42);
    title->setFont(pointFont(this, 18));
    title->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText));
    buildTabs();
    // current_tab is still null here, so this first selection passes null as the previous tab.
    on_Button_com_clicked();
    // Direct mode is the shown default each time the page is built.
    setMode(true);
    fillRow(QStringLiteral("lineEditIp"), g_str_ip.get());
    fillRow(QStringLiteral("lineEditMask"), g_srt_mask.get());
    fillRow(QStringLiteral("lineEditGate"), g_str_gateway.get());
    QMetaObject::connectSlotsByName(this);
    language_changed();
}

void LinkOption::buildTabs()
{
    // The tabs are flat, like every page's tabs: their own sheets name only
    // the colours.
    QWidget *tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setGeometry(20, 78, 155, 184);
    // Applies to every tab button inside this container, so none of them draws a border.
    tabs->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    const QString tabStyle = PageWidgets::deselectedStyle();
    linkButton(tabs, "Button_com", QRect(0, 0, 155, 60), 14, tabStyle);
    linkButton(tabs, "Button_wlan", QRect(0, 62, 155, 60), 14, tabStyle);
    linkButton(tabs, "Button_usb", QRect(0, 124, 155, 60), 14, tabStyle);
    // Page index 0 is serial, 1 network, 2 USB; selectTab's indices and usbTabShown depend on this
    // order.
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("stackedWidget"));
    stack->setGeometry(190, 68, 610, 400);
    stack->setFont(pointFont(this, 12));
    stack->setStyleSheet(QStringLiteral("#stackedWidget{border:1px solid rgb(133, 129, 153);}"));
    for (const char *name : {"page", "page_2", "page_3"}) {
        QWidget *page = new QWidget(stack);
        page->setObjectName(QString::fromLatin1(name));
        stack->addWidget(page);
    }
    buildSerialPage(stack->widget(0));
    buildNetworkPage(stack->widget(1));
    buildUsbPage(stack->widget(2));
}

void LinkOption::buildUsbPage(QWidget *page)
{
    QLabel *log = new QLabel(page);
    log->setObjectName(QStringLiteral("label_log"));
    log->setGeometry(10, 17, 550, 61);
    log->setFont(pointFont(page, 14));
    log->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText));
    log->setAlignment(Qt::AlignCenter);
    log->setTextFormat(Qt::RichText);
    // Clicking it starts the USB upgrade through on_Button_ok_clicked.
    linkButton(page, "Button_ok", QRect(410, 340, 180, 50), 15, QString::fromLatin1(kFramed));
}

void LinkOption::buildSerialPage(QWidget *page)
{
    const QString white = QString::fromLatin1(PageWidgets::kWhiteText);
    const QString framed = QString::fromLatin1(kFramed);
    const char *names[3] = {"label_baud", "label_bit", "label_stop"};
    const char *values[3] = {"label_num_baud", "label_num_bit", "label_num_stop"};
    // Fixed texts; nothing on the page reads or changes them.
    const char *texts[3] = {"115200", "8", "1"};
    for (int i = 0; i < 3; ++i) {
        // Rows sit 70 px apart; a 28-high name at y 101 and a 50-high value at y 90 share the same
        // centre line at 115.
        linkLabel(page, names[i], QRect(10, 101 + 70 * i, 300, 28), 14, white);
        QLabel *value = linkLabel(page, values[i], QRect(360, 90 + 70 * i, 230, 50), 15, framed);
        value->setAlignment(Qt::AlignCenter);
        value->setText(QString::fromLatin1(texts[i]));
    }
}

void LinkOption::buildNetworkPage(QWidget *page)
{
    // Cancel and Apply keep their white frame when either is highlighted.
    page->setStyleSheet(QStringLiteral("QPushButton{border:1px solid rgb(255, 255, 255);}"));
    const QString white = QString::fromLatin1(PageWidgets::kWhiteText);
    linkLabel(page, "label_network", QRect(15, 20, 170, 28), 14, white);
    QComboBox *cards = new QComboBox(page);
    cards->setObjectName(QStringLiteral("comboBox2"));
    cards->setGeometry(190, 20, 400, 30);
    // Giving the combo a QListView lets the item min-height in the style sheet below take effect.
    cards->setView(new QListView(cards));
    cards->setStyleSheet(QStringLiteral("QComboBox{color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);}"
                                        "QComboBox QAbstractItemView::item{min-height:40px;min-width:60px;}"));
    // The two modes are drawn by their images only.
    PageWidgets::flatButton(page, QStringLiteral("Button_direct"), QRect(71, 70, 50, 50));
    linkLabel(page, "label_direct", QRect(122, 80, 190, 28), 14, white);
    PageWidgets::flatButton(page, QStringLiteral("Button_IP"), QRect(323, 70, 50, 50));
    linkLabel(page, "label_IP", QRect(374, 80, 180, 28), 14, white);
    linkLabel(page, "label_IpSet", QRect(19, 140, 100, 21), 13, white);
    linkLabel(page, "label_netmask", QRect(17, 210, 130, 21), 13, white);
    linkLabel(page, "label_gateway", QRect(17, 272, 100, 21), 13, white);
    // Each row gets four octet fields, each connected to the keypad slot, and three dot labels
    // between them.
    for (const Row &row : kRows) {
        for (int i = 0; i < 4; ++i) {
            My_lineEdit *field = new My_lineEdit(page);
            field->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(row.field)).arg(i + 1));
            field->setGeometry(kOctetX[i], row.y, 70, 50);
            field->setFont(pointFont(page, 14));
            field->setAlignment(Qt::AlignCenter);
            field->setStyleSheet(rowBorder("QLineEdit", i == 0, i == 3));
            connect(field, &My_lineEdit::send_show, this, &LinkOption::show_numberkeyboard_ui);
        }
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("%1%2").arg(QLatin1String(row.dot)).arg(i + 1);
            // Only the gateway row's first dot is 21 px wide; every other dot is 18.
            const int width = name == QLatin1String("labelGateDot1") ? 21 : 18;
            QLabel *dot = PageWidgets::plainLabel(page, name, QRect(kDotX[i], row.y, width, 50), rowBorder("QLabel", false, false));
            dot->setAlignment(Qt::AlignCenter);
            dot->setText(QStringLiteral("."));
        }
    }
    const QString framed = QString::fromLatin1(kFramed);
    linkButton(page, "Button_net_cancel", QRect(210, 330, 180, 60), 15, framed);
    linkButton(page, "Button_net_apply", QRect(410, 330, 180, 60), 15, framed);
}

void LinkOption::language_changed()
{
    // Each entry maps an object name to its texts in the same five-language order as the
    // GuiLanguage::text arguments.
    static const PageWidgets::Text kTexts[] = {
        {"label_title", "通讯设置", "Communication", "Подключение", "Cài đặt giao tiếp", "通訊設置"},
        {"Button_com", "串口连接", "Serial port", "COM-порт", "Cài đặt cổng\n nối tiếp", "串口連接"},
        {"Button_wlan", "网口设置", "Net connect", "Сетевое по\nдключение", "Cài đặt\ncổng mạng", "網口設置"},
        {"Button_usb", "USB升级", "USB UPDATE", "Обновление\nчерез USB", "Sử dụng ổ USB\nđể cập nhập", "USB昇級"},
        {"label_baud", "波特率", "Baud rate", "Скорость передачи", "Tốc độ truyền", "波特率"},
        {"label_bit", "数据位", "Data bits", "Биты данных", "Bit dữ liệ", "數據位"},
        {"label_stop", "停止位", "Stop bit", "Бит остановки", "Dừng bit", "停止位"},
        {"label_network", "网卡", "Network", "Сетевая карта", "Thẻ kết nối", "網卡"},
        {"label_direct", "单机直连", "Direct link", "Напрямую", "Kết nối trực tiếp độc lập", "單機直連"},
        {"label_IP", "固定IP", "Fixed IP mode", "По IP-адресу", "Dự phòng nóng", "固定IP"},
        {"label_IpSet", "IP地址", "IP", "IP-адрес", "Địa chỉ IP", "IP地址"},
        {"label_netmask", "子网掩码", "Mask", "Маска", "Cài đặt mặt lạ con", "子網掩碼"},
        {"label_gateway", "默认网关", "Gate", "Шлюз", "Cổng vào", "網關"},
        {"Button_net_cancel", "取消", "Cancle", "Отмена", "Hủy bỏ", "取消"},
        {"Button_net_apply", "应用", "Apply", "OK", "Đồng ý", "應用"},
        {"Button_ok", "确定", "OK", "OK", "Đồng ý", "確定"},
    };
    PageWidgets::setTexts(this, kTexts);
}

bool LinkOption::usbTabShown() const { return stack->currentIndex() == 2; }

void LinkOption::syncUpdate(int event)
{
    // The no-file line of the USB list gets its text only when the list is rebuilt, so a language
    // change rebuilds the list when that tab is showing.
    if (GuiHandoff::languageChanged()) {
        language_changed();
        if (usbTabShown()) {
            get_file_list_smartpath();
            rcv_self_recovery_file_list();
        }
    }
    // 100 only logs; 101 rescans and clears upgrade_started so a new upgrade can be started; 102
    // rescans; 104 shows the engine's report.
    switch (event) {
    case 100:
        if (g_debugSwitch == 254)
            platform::LineLog::print("\n yes ,got the usb in");
        break;
    case 101:
        if (g_debugSwitch == 254)
            platform::LineLog::print("\n yes ,got the usb out");
        get_file_list_smartpath();
        rcv_self_recovery_file_list();
        upgrade_started = false;
        break;
    case 102:
        get_file_list_smartpath();
        rcv_self_recovery_file_list();
        break;
    case 104:
        if (usbTabShown()) {
            // Without an engine or an upgrade object the report is empty, but the completion line
            // is still shown.
            const usb_upgrade *upgrade = fpga_manage::p_fpga_manage ? fpga_manage::p_fpga_manage->upgrade() : nullptr;
            // The label uses rich text, so the report is escaped before it is put inside the font
            // tag.
            const QString report = upgrade ? upgrade->time_text().toHtmlEscaped() : QString();
            findChild<QLabel *>(QStringLiteral("label_log"))
                ->setText(QStringLiteral("<font style = 'font-size:20px' color = #51BB28 >%1</font>")
                              .arg(QStringLiteral("downing over<br>") + report));
        }
        break;
    default:
        break;
    }
}

void LinkOption::get_file_list_smartpath()
{
    const UsbPackages::Scan found = UsbPackages::scan();
    // row_marks is read by the same index as package_paths when the rows are drawn.
    package_paths = found.paths;
    row_marks = found.marks;
    if (g_debugSwitch == 254)
        for (const QString &p : package_paths)
            platform::LineLog::print("\n upgrade package: %s", qPrintable(p));
}

void LinkOption::rcv_self_recovery_file_list()
{
    // Deleting the old frame also removes its row labels and buttons; on the first call file_frame
    // is null and the delete does nothing.
    delete file_frame;
    file_frame = new QFrame(stack->widget(2));
    file_frame->setObjectName(QStringLiteral("frame_file"));
    file_frame->setGeometry(10, 90, 580, 240);
    file_frame->setStyleSheet(QStringLiteral("#frame_file{background-color: rgb(33, 36, 53);border:1px solid #FFFFFF;}"));
    const QFont font = pointFont(this, 15);
    // With no packages the frame shows a single message line and no rows.
    if (package_paths.isEmpty()) {
        QLabel *none = PageWidgets::plainLabel(file_frame, QStringLiteral("label_nofile"), QRect(5, 5, 570, 40),
                                               QStringLiteral("background-color: rgb(33, 36, 53);color: #FFFFFF"));
        none->setFont(font);
        none->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        TextFit::setText(none, GuiLanguage::text("无加载文件!", "No loaded file!", "Нет файлов для загрузки!",
                                                 "Không có tập tin để tải!", "無加載文件!"));
    }
    // The first five packages; the rest are not shown.
    for (int k = 0; k < qMin(5, package_paths.size()); ++k) {
        // Rows are 45 px apart, so the fifth row (k = 4) spans y 185..225 inside the 240-high
        // frame.
        const QRect r(5, 5 + 45 * k, 520, 40);
        QLabel *row = PageWidgets::plainLabel(file_frame, QStringLiteral("file_%1").arg(k), r,
                                              row_marks[size_t(k)] ? QStringLiteral("background-color:#4777FF;color: #FFFFFF;")
                                                                   : QStringLiteral("background-color: rgb(33, 36, 53);color: #FFFFFF"));
        row->setFont(font);
        row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Only the file name is shown: "dir/pkg.bin" becomes "pkg.bin".
        row->setText(package_paths[k].section(QLatin1Char('/'), -1));
        // A flat button with the row's rectangle, named by its index, covers each row.
        PageWidgets::flatButton(file_frame, QString::number(k), r);
    }
    file_frame->show();
}

void LinkOption::on_Button_ok_clicked() { menulist_button_ok_page(); }

void LinkOption::menulist_button_ok_page()
{
    // Once an upgrade has started, further OK clicks are ignored until event 101 clears the flag.
    if (upgrade_started)
        return;
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    // The flag is set only after a successful start, so a start that fails can be tried again.
    if (!engine || !engine->start_usb_upgrade())
        return;
    upgrade_started = true;
    if (g_debugSwitch == 254)
        platform::LineLog::print("\n menulist_button_ok_page 00 in  file_downing = %#x \n", 1);
}

void LinkOption::fillRow(const QString &row, const QString &address)
{
    // A stored value with fewer than four parts leaves the missing octets empty.
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        if (My_lineEdit *field = findChild<My_lineEdit *>(row + QString::number(i + 1)))
            field->setText(i < parts.size() ? parts[i] : QString());
}

QString LinkOption::rowAddress(const QString &row) const
{
    // Empty fields still take their place, so an empty third octet gives "192.168..5"; rowsValid
    // rejects such a string.
    QStringList parts;
    for (int i = 1; i <= 4; ++i)
        parts << findChild<My_lineEdit *>(row + QString::number(i))->text();
    return parts.join(QLatin1Char('.'));
}

void LinkOption::selectTab(QPushButton *tab, int index)
{
    // Moves the selected look from the previous tab to this one before the stack switches pages.
    PageWidgets::moveSelection(current_tab, tab);
    current_tab = tab;
    stack->setCurrentIndex(index);
}

void LinkOption::on_Button_com_clicked() { selectTab(findChild<QPushButton *>(QStringLiteral("Button_com")), 0); }
void LinkOption::on_Button_wlan_clicked() { selectTab(findChild<QPushButton *>(QStringLiteral("Button_wlan")), 1); }
void LinkOption::on_Button_usb_clicked()
{
    // Each visit of the USB tab rescans the stick and rebuilds the list.
    selectTab(findChild<QPushButton *>(QStringLiteral("Button_usb")), 2);
    get_file_list_smartpath();
    rcv_self_recovery_file_list();
}

void LinkOption::setMode(bool direct)
{
    PageWidgets::setRadio(findChild<QPushButton *>(QStringLiteral("Button_direct")), direct);
    PageWidgets::setRadio(findChild<QPushButton *>(QStringLiteral("Button_IP")), !direct);
}

// The mode is only shown: nothing stores it and Apply does not look at it.
void LinkOption::on_Button_direct_clicked() { setMode(true); }
void LinkOption::on_Button_IP_clicked() { setMode(false); }

void LinkOption::show_numberkeyboard_ui(QString)
{
    // The QString argument is not used; the sending field is identified through sender().
    My_lineEdit *field = qobject_cast<My_lineEdit *>(sender());
    if (!field)
        return;
    // Kept so confirmString knows which field the keypad value belongs to.
    edited_field = field->objectName();
    // The keypad title is "IP" for the address row and the localized mask or gateway word for the
    // other two rows.
    QString title = QStringLiteral("IP");
    if (edited_field.startsWith(QLatin1String("lineEditMask")))
        title = GuiLanguage::text("掩码", "mask", "mask", "mask", "掩碼");
    else if (edited_field.startsWith(QLatin1String("lineEditGate")))
        title = GuiLanguage::text("网关", "gateway", "gateway", "gateway", "網關");
    PageWidgets::askNumber(this, field, title);
}

void LinkOption::confirmString(QString text)
{
    // Returns early, changing nothing more, when takeNumber rejects the text for the range 0..255.
    if (!PageWidgets::takeNumber(this, text, 0, 255))
        return;
    // The gateway follows the address's first three octets.
    static const QString kFollowed[3] = {QStringLiteral("lineEditIp1"), QStringLiteral("lineEditIp2"),
                                         QStringLiteral("lineEditIp3")};
    // Only octets 1 to 3 are mirrored: confirming lineEditIp2 copies g_lineedit's text into
    // lineEditGate2, while the fourth gateway octet keeps its own value.
    for (int i = 0; i < 3; ++i)
        if (edited_field == kFollowed[i])
            findChild<My_lineEdit *>(QStringLiteral("lineEditGate%1").arg(i + 1))->setText(g_lineedit->text());
}

void LinkOption::highlight(QPushButton *on, QPushButton *off)
{
    PageWidgets::moveSelection(off, on);
}

bool LinkOption::rowsValid() const
{
    // Every field must first parse as one byte, so an empty field or "256" fails before the whole
    // addresses are checked.
    for (const Row &row : kRows)
        for (int i = 1; i <= 4; ++i) {
            uint8_t octet = 0;
            const QString name = QStringLiteral("%1%2").arg(QLatin1String(row.field)).arg(i);
            if (!NumberEntry::parseU8(findChild<My_lineEdit *>(name)->text(), &octet))
                return false;
        }
    return Utils::isValidIPv4(rowAddress(QStringLiteral("lineEditIp"))) &&
           Utils::isValidNetmask(rowAddress(QStringLiteral("lineEditMask"))) &&
           Utils::isValidIPv4(rowAddress(QStringLiteral("lineEditGate")));
}

void LinkOption::on_Button_net_apply_clicked()
{
    // The highlight moves to Apply even when the values are then refused or unchanged.
    highlight(findChild<QPushButton *>(QStringLiteral("Button_net_apply")),
              findChild<QPushButton *>(QStringLiteral("Button_net_cancel")));
    const QString address = rowAddress(QStringLiteral("lineEditIp"));
    const QString mask = rowAddress(QStringLiteral("lineEditMask"));
    const QString gateway = rowAddress(QStringLiteral("lineEditGate"));
    // Values equal to the stored ones are neither validated nor written again.
    if (address == g_str_ip.get() && mask == g_srt_mask.get() && gateway == g_str_gateway.get())
        return;
    if (!rowsValid()) {
        qDebug() << "network settings refused:" << address << mask << gateway;
        return;
    }
    qDebug() << "network settings:" << address << mask << gateway;
    // The settings are stored before test_signal(1) is sent.
    NetworkAddress::store(address, mask, gateway);
    ZuvRamPara::pInstance()->test_signal(1);
}

void LinkOption::on_Button_net_cancel_clicked()
{
    // Only the highlight moves; the edited fields keep their values.
    highlight(findChild<QPushButton *>(QStringLiteral("Button_net_cancel")),
              findChild<QPushButton *>(QStringLiteral("Button_net_apply")));
}
