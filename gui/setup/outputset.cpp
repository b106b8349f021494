/*
 * Builds and drives the output set-up page, where a left menu of two flat buttons switches a
 * stacked widget between the LED tab and the port tab. On the LED tab, m_entry holds the fields:
 * combo choices and keypad entries pass through the OutputEntry rules, then showFields and the
 * combo mirror the result. Apply hands a copy of m_entry to GuiHandoff::write. On the port tab,
 * wlan_init rebuilds a grid of eight port cells for the chosen group, and wlan_para_get shows the
 * area of the selected port, read from FPGA parameter RAM. port_group and port_sel together pick
 * the port, as 8 * port_group + port_sel.
 */
#include "gui/setup/outputset.h"

#include "core/ram_para_block.h"
#include "core/utils.h"
#include "fpga/fpga_manage.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/my_lineedit.h"
#include "gui/number_entry.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/text_fit.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <mutex>

// Passed to the Page base in the constructor; the header declares it as the page while it exists.
OutputSet *g_outputset = nullptr;

namespace {

const char kOutputField[] = "color: rgb(255, 255, 255);\nbackground-color: rgb(33, 36, 53);\nborder:1px solid rgb(255, 255, 255);";
// The lit and plain styles are the pairs moveFocus swaps. kMenu* is for the left menu, kPair* for
// the apply, cancel and group buttons, and kCell* for the port cells, which get a green border
// when selected.
const char kMenuLit[] = "background-color: #4777FF;color: #FFFFFF";
const char kMenuPlain[] = "color: #FFFFFF";
const char kPairLit[] = "background-color: #4777FF;color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);";
const char kPairPlain[] = "color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);";
const char kCellOn[] = "background-color: #212435;border:1px solid #00D65B;";
const char kCellOff[] = "background-color: #212435;border:1px solid #FFFFFF;";

// Labels are plain text, so translated strings are never read as rich text; the point size is
// appended to the shared white-text style.
QLabel *outputLabel(QWidget *parent, const char *name, const QRect &r, int points)
{
    QLabel *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText) + QStringLiteral("font: %1pt;").arg(points));
    return l;
}

// NoFocus keeps the field from taking keyboard focus, and `live` decides whether it is enabled at
// all.
My_lineEdit *field(QWidget *parent, const char *name, const QRect &r, bool live)
{
    My_lineEdit *e = new My_lineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(r);
    e->setAlignment(Qt::AlignCenter);
    e->setFocusPolicy(Qt::NoFocus);
    e->setStyleSheet(QString::fromLatin1(kOutputField));
    e->setEnabled(live);
    return e;
}

QPushButton *outputButton(QWidget *parent, const char *name, const QRect &r, int points, const char *style)
{
    QPushButton *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(QFont(b->font().family(), points));
    b->setStyleSheet(QString::fromLatin1(style));
    return b;
}

// A port's area is read from its FPGA's parameter RAM: ports 0..11 are
// FPGA 0's, 12..23 FPGA 1's; anything else reads FPGA 0's port 0.
struct Area {
    uint16_t x = 0, y = 0, w = 0, h = 0;
};
// Port 13, for instance, gives FPGA 1 and index 1. The offsets depend on the index alone, so the
// same four offsets are read from whichever FPGA's RAM the port belongs to.
Area portArea(uint16_t port)
{
    Area a;
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    const uint8_t fpga = (port >= 12 && port < 24) ? 1 : 0;
    const uint8_t index = port < 12 ? uint8_t(port) : port < 24 ? uint8_t(port - 12) : 0;
    // With no engine, all four values stay 0.
    if (!engine)
        return a;
    uint16_t ox = 0, oy = 0, ow = 0, oh = 0;
    engine->get_eth_param_addr(index, &ox, &oy, &ow, &oh);
    // The four values from one copy: never half of a write in progress.
    const fpga_mirrors::Para para = engine->bus().mirrors().para(fpga);
    const uint8_t *ram = para.data();
    a.x = RamPara::getU16(ram, ox);
    a.y = RamPara::getU16(ram, oy);
    a.w = RamPara::getU16(ram, ow);
    a.h = RamPara::getU16(ram, oh);
    return a;
}

}  // namespace

OutputSet::OutputSet(QWidget *parent) : Page(PageId::OutputSet, g_outputset, this, parent)
{
    PageFrame::setup(this, QStringLiteral("OutputSet"));
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setGeometry(199, 15, 402, 42);
    title->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText) + QStringLiteral("font: 18pt"));

    QWidget *menu = new QWidget(this);  // the left menu: flat buttons
    menu->setGeometry(20, 78, 140, 120);
    menu->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    QPushButton *ledset = outputButton(menu, "Button_ledset", QRect(0, 0, 140, 60), 13, kMenuPlain);
    outputButton(menu, "Button_lanset", QRect(0, 60, 140, 60), 13, kMenuPlain);

    // The page order here must match the indexes that on_Button_ledset_clicked (0) and
    // on_Button_lanset_clicked (1) set.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setGeometry(170, 68, 610, 400);
    m_stack->setStyleSheet(QStringLiteral("#stackedWidget{border:1px solid rgb(133, 129, 153);}"));
    QWidget *led = new QWidget(m_stack);
    led->setObjectName(QStringLiteral("page"));
    m_portTab = new QWidget(m_stack);
    m_portTab->setObjectName(QStringLiteral("page_2"));
    m_stack->addWidget(led);
    m_stack->addWidget(m_portTab);
    buildLedTab(led);
    buildPortTab(m_portTab);

    // Both tabs must exist before this call, which wires each on_<object>_<signal> slot to the
    // child of that name. Renaming a child such as Button_apply1 or comboBox silently disconnects
    // its slot.
    QMetaObject::connectSlotsByName(this);
    // Only these four fields open the keypad; the OUT2 and area fields are never connected to it.
    for (My_lineEdit *e : {m_width, m_height, m_out1Width, m_out1Height})
        connect(e, &My_lineEdit::send_show, this, &OutputSet::show_numberkeyboard_ui);

    // wlan_init reads port_sel and port_group at their defaults, so the grid shows group 0 with
    // cell 0 lit, and wlan_para_get(0) fills the area of that same port.
    wlan_init();
    para_init();
    wlan_para_get(0);
    // The first moveFocus of each group only lights its button, since that group's focus pointer
    // is still null.
    moveFocus(m_setFocus, ledset, kMenuPlain, kMenuLit);
    moveFocus(m_applyFocus1, findChild<QPushButton *>(QStringLiteral("Button_cancel1")), kPairPlain, kPairLit);
    moveFocus(m_applyFocus2, findChild<QPushButton *>(QStringLiteral("Button_cancel2")), kPairPlain, kPairLit);
    moveFocus(m_wlanFocus, m_groupButton[0], kPairPlain, kPairLit);
    m_stack->setCurrentIndex(0);
    language_changed();
}

// Only the OUT1 fields are enabled, because OutputEntry::Field has no OUT2 value; the OUT2 fields
// only show what OutputEntry computes, and the canvas fields are created disabled.
void OutputSet::buildLedTab(QWidget *tab)
{
    outputLabel(tab, "label_s1", QRect(10, 10, 360, 21), 16);
    outputLabel(tab, "label_width", QRect(20, 50, 90, 33), 15);
    m_width = field(tab, "lineEdit_width", QRect(115, 50, 100, 41), false);
    outputLabel(tab, "label_height", QRect(290, 50, 92, 33), 15);
    m_height = field(tab, "lineEdit_height", QRect(385, 50, 100, 41), false);
    QLabel *warning = new QLabel(tab);
    warning->setObjectName(QStringLiteral("label_warning"));
    warning->setGeometry(30, 100, 24, 24);
    warning->setScaledContents(true);
    GuiLanguage::setPixmap(warning, GuiLanguage::png(QStringLiteral("warning")));
    outputLabel(tab, "label_tip", QRect(59, 100, 530, 28), 12);
    outputLabel(tab, "label_s2", QRect(10, 130, 360, 21), 16);

    m_combo = new QComboBox(tab);
    m_combo->setObjectName(QStringLiteral("comboBox"));
    m_combo->setGeometry(64, 165, 200, 40);
    m_combo->setFocusPolicy(Qt::NoFocus);
    m_combo->setView(new QListView(m_combo));
    m_combo->setStyleSheet(QStringLiteral(
        "QComboBox { color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255); }\n"
        "QComboBox QAbstractItemView::item { color: rgb(255, 255, 255); min-height: 40px; }"));
    // No geometry is set here; out_label_changed places and sizes the picture for the chosen
    // splice.
    m_outLabel = new QLabel(tab);
    m_outLabel->setObjectName(QStringLiteral("out_label"));
    m_outLabel->setScaledContents(true);

    outputLabel(tab, "label_OUT1", QRect(79, 210, 65, 33), 12)->setText(QStringLiteral("OUT1"));
    outputLabel(tab, "label_OUT2", QRect(363, 210, 65, 33), 12)->setText(QStringLiteral("OUT2"));
    // Each frame's style names its own object, so the rounded border does not cascade to the
    // labels and fields inside it.
    auto out = [tab](const char *name, int x) {
        QFrame *f = new QFrame(tab);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(x, 225, 240, 115);
        f->setStyleSheet(QStringLiteral("#%1{border:1px solid rgb(255, 255, 255);border-radius:6px;}").arg(QLatin1String(name)));
        return f;
    };
    QFrame *out1 = out("frame_OUT1", 64);
    QFrame *out2 = out("frame_OUT2", 348);
    // The OUT captions sit on the frames' top edges, over the border.
    for (const char *name : {"label_OUT1", "label_OUT2"}) {
        QLabel *caption = tab->findChild<QLabel *>(QString::fromLatin1(name));
        caption->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText) + QStringLiteral("background-color: rgb(16, 16, 28);font: 12pt;"));
        caption->setAlignment(Qt::AlignCenter);
        caption->adjustSize();
        // adjustSize fits the caption to its text, then 8 pixels of padding are added and the
        // height is pinned to 33.
        caption->resize(caption->width() + 8, 33);
        // The frames are created after the captions and would stack above them; raise puts the
        // captions back on top.
        caption->raise();
    }
    outputLabel(out1, "label_out1_width", QRect(20, 20, 90, 33), 15)->setEnabled(false);
    m_out1Width = field(out1, "lineEdit_out1_width", QRect(120, 20, 100, 33), true);
    outputLabel(out1, "label_out1_height", QRect(20, 70, 90, 33), 15)->setEnabled(false);
    m_out1Height = field(out1, "lineEdit_out1_height", QRect(120, 70, 100, 33), true);
    outputLabel(out2, "label_out2_width", QRect(20, 20, 90, 33), 15)->setEnabled(false);
    m_out2Width = field(out2, "lineEdit_out2_width", QRect(120, 20, 100, 33), false);
    outputLabel(out2, "label_out2_height", QRect(20, 70, 90, 33), 15)->setEnabled(false);
    m_out2Height = field(out2, "lineEdit_out2_height", QRect(120, 70, 100, 33), false);
    outputButton(tab, "Button_cancel1", QRect(240, 350, 120, 40), 16, kPairPlain);
    outputButton(tab, "Button_apply1", QRect(410, 350, 120, 40), 16, kPairPlain);
}

void OutputSet::buildPortTab(QWidget *tab)
{
    // The group buttons sit at x = 85 + 150 * n. The fourth is hidden, so only groups 0 to 2 can
    // be chosen from the page.
    for (int n = 0; n < 4; ++n) {
        const QByteArray name = "Button_wlan" + QByteArray::number(n + 1);
        m_groupButton[n] = outputButton(tab, name.constData(), QRect(85 + 150 * n, 10, 130, 50), 14, kPairPlain);
    }
    m_groupButton[3]->hide();
    for (const auto &line : {std::make_pair("line", 74), std::make_pair("line_2", 240)}) {
        QFrame *l = new QFrame(tab);
        l->setObjectName(QString::fromLatin1(line.first));
        l->setGeometry(10, line.second, 590, 1);
        l->setStyleSheet(QStringLiteral("background-color: rgb(133, 129, 153);"));
    }
    TextFit::setText(outputLabel(tab, "label_X", QRect(10, 267, 13, 28), 15), QStringLiteral("X"));
    m_areaX = field(tab, "lineEdit_X", QRect(33, 256, 80, 50), false);
    TextFit::setText(outputLabel(tab, "label_Y", QRect(153, 267, 14, 28), 15), QStringLiteral("Y"));
    m_areaY = field(tab, "lineEdit_Y", QRect(176, 256, 80, 50), false);
    outputLabel(tab, "label_W", QRect(280, 267, 60, 28), 15);
    m_areaW = field(tab, "lineEdit_W", QRect(346, 256, 80, 50), false);
    outputLabel(tab, "label_H", QRect(430, 267, 60, 28), 15);
    m_areaH = field(tab, "lineEdit_H", QRect(496, 256, 80, 50), false);
    // These stay hidden, but the constructor and language_changed look them up by name, and
    // moveFocus styles them, so they must exist.
    outputButton(tab, "Button_cancel2", QRect(210, 330, 180, 60), 16, kPairPlain)->hide();
    outputButton(tab, "Button_apply2", QRect(410, 330, 180, 60), 16, kPairPlain)->hide();
}

// Keeps one lit button per group: `focus` is the caller's own pointer, restyled plain before it
// moves to `to` and is lit. `to` must not be null, because its style is set unconditionally.
void OutputSet::moveFocus(QPushButton *&focus, QPushButton *to, const char *plain, const char *lit)
{
    if (focus)
        focus->setStyleSheet(QString::fromLatin1(plain));
    focus = to;
    focus->setStyleSheet(QString::fromLatin1(lit));
}

// The fields hold no state of their own, so this must run after every change to m_entry for the
// page to show it.
void OutputSet::showFields()
{
    m_width->setText(QString::number(m_entry.width));
    m_height->setText(QString::number(m_entry.height));
    m_out1Width->setText(QString::number(m_entry.out1Width));
    m_out1Height->setText(QString::number(m_entry.out1Height));
    m_out2Width->setText(QString::number(m_entry.out2Width));
    m_out2Height->setText(QString::number(m_entry.out2Height));
}

// Reloading overwrites m_entry, so any entries not yet applied are dropped.
void OutputSet::para_init()
{
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    OutputEntry::Fields f;
    f.width = b.u16(RamPara::LED_WIDTH);
    f.height = b.u16(RamPara::LED_HEIGHT);
    const uint16_t splice = b.u16(RamPara::SPLICE_MODE);
    // Stored splice words other than 3 or 2 show as copy and are held in m_entry as Copy.
    f.comboIndex = OutputEntry::comboOf(splice);
    f.splice = f.comboIndex == 0 ? OutputEntry::Horizontal : f.comboIndex == 1 ? OutputEntry::Vertical : OutputEntry::Copy;
    f.out1Width = b.u16(RamPara::OUT1_W);
    f.out1Height = b.u16(RamPara::OUT1_H);
    f.out2Width = b.u16(RamPara::OUT2_W);
    f.out2Height = b.u16(RamPara::OUT2_H);
    m_entry = f;
    {
        // The box changes without emitting signals, so loading is not treated as an operator
        // choice. While the box is still empty, as in the constructor, its index stays -1.
        const QSignalBlocker quiet(m_combo);
        m_combo->setCurrentIndex(f.comboIndex);
    }
    // This must follow setCurrentIndex, because it reads the box's index rather than m_entry.
    out_label_changed();
    showFields();
}

// Every event reloads the fields from the block. A language change first retitles the page and
// rebuilds the port grid, whose captions carry the language.
void OutputSet::syncUpdate(int event)
{
    if (GuiHandoff::languageChanged()) {
        language_changed();
        wlan_init();
    }
    (void)event;
    para_init();
}

void OutputSet::on_comboBox_activated(int index)
{
    // choose can rewrite the OUT fields as well as the splice. On refusal m_entry is unchanged, so
    // its comboIndex is still the splice the page held.
    if (!OutputEntry::choose(m_entry, index)) {
        // Refused: the box goes back to the splice the page holds.
        const QSignalBlocker quiet(m_combo);
        m_combo->setCurrentIndex(m_entry.comboIndex);
    }
    out_label_changed();
    showFields();
}

// Records which field asked for the keypad and titles the keypad by that field's name: the width
// caption for names ending in "width", the height caption otherwise. If no My_lineEdit sent the
// signal, nothing happens.
void OutputSet::show_numberkeyboard_ui(QString)
{
    My_lineEdit *e = qobject_cast<My_lineEdit *>(sender());
    if (!e)
        return;
    edit_name = e->objectName();
    const bool width = edit_name.endsWith(QLatin1String("width"));
    PageWidgets::askNumber(this, e, QString::fromUtf8(width ? "宽" : "高"));
}

void OutputSet::confirmString(QString text)
{
    My_lineEdit *e = g_lineedit;
    uint16_t v = 0;
    // For example, a number too large for 16 bits fails parseU16 and nothing changes; a field of
    // another window is ignored the same way.
    if (!e || e->window() != this || !NumberEntry::parseU16(text, &v))
        return;  // not this page's field, or not a 16-bit number: refused
    OutputEntry::Field which = OutputEntry::Other;
    if (e == m_width)
        which = OutputEntry::Width;
    else if (e == m_height)
        which = OutputEntry::Height;
    else if (e == m_out1Width)
        which = OutputEntry::Out1Width;
    else if (e == m_out1Height)
        which = OutputEntry::Out1Height;
    // Fields outside these four are not held in m_entry, so they just take the parsed number.
    if (which == OutputEntry::Other) {
        e->setText(QString::number(v));
        return;
    }
    // enter can switch the splice, so the old combo index is kept to tell whether the box must
    // follow it.
    const int combo = m_entry.comboIndex;
    if (!OutputEntry::enter(m_entry, which, v))
        return;  // the entry would leave OUT2 empty
    if (m_entry.comboIndex != combo) {
        const QSignalBlocker quiet(m_combo);
        m_combo->setCurrentIndex(m_entry.comboIndex);
    }
    showFields();
}

void OutputSet::out_label_changed()
{
    // The table is indexed like the box (0 horizontal, 1 vertical, 2 copy), and each picture has
    // its own place and size beside the box.
    static const struct {
        const char *png;
        QRect at;
    } kPicture[3] = {{"out_horizontal", {348, 155, 180, 40}}, {"out_vertical", {430, 130, 100, 80}},
                     {"out_copy", {388, 155, 100, 40}}};
    const int i = m_combo->currentIndex();
    // An empty box gives -1, which leaves the picture as it is.
    if (i < 0 || i > 2)
        return;
    m_outLabel->setGeometry(kPicture[i].at);
    GuiLanguage::setPixmap(m_outLabel, GuiLanguage::png(QString::fromLatin1(kPicture[i].png)));
}

void OutputSet::on_Button_apply1_clicked()
{
    // The callables get a snapshot of m_entry taken at the click, so later edits do not reach this
    // write.
    const OutputEntry::Fields f = m_entry;
    GuiHandoff::write(
        [f](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow) {
            // store must come first: canvasChanged compares what was just written to the live
            // block against the shadow. For example, an Apply that only changes the OUT1 width
            // stores it and leaves the windows as they were.
            OutputEntry::store(f, live);
            if (OutputEntry::canvasChanged(live, shadow))
                OutputEntry::resetWindows(live, f.width, f.height);
        },
        [](const RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow) {
            // Once, with the new canvas in the live block.
            if (OutputEntry::canvasChanged(live, shadow))
                fpga_manage::start_led_handshake();
        });
    // The highlight moves to Apply whether or not the write changed anything.
    moveFocus(m_applyFocus1, findChild<QPushButton *>(QStringLiteral("Button_apply1")), kPairPlain, kPairLit);
}

void OutputSet::on_Button_cancel1_clicked()
{
    moveFocus(m_applyFocus1, findChild<QPushButton *>(QStringLiteral("Button_cancel1")), kPairPlain, kPairLit);
}

void OutputSet::on_Button_ledset_clicked()
{
    moveFocus(m_setFocus, findChild<QPushButton *>(QStringLiteral("Button_ledset")), kMenuPlain, kMenuLit);
    // Index 0 is the LED tab, the first page added in the constructor.
    m_stack->setCurrentIndex(0);
}

void OutputSet::on_Button_lanset_clicked()
{
    moveFocus(m_setFocus, findChild<QPushButton *>(QStringLiteral("Button_lanset")), kMenuPlain, kMenuLit);
    // Index 1 is the port tab.
    m_stack->setCurrentIndex(1);
}

void OutputSet::wlan_init()
{
    // Deleting the old grid deletes every cell, icon, caption and button in it, so m_cell always
    // points into the present grid.
    delete m_grid;
    m_grid = new QFrame(m_portTab);
    m_grid->setGeometry(1, 75, 608, 165);
    const int variant = GuiLanguage::variant();
    for (int i = 0; i < 8; ++i) {
        // Cells run in two rows of four; for example, i = 5 gives column 1, row 1, a cell at (159,
        // 89).
        const int c = i & 3, r = i >> 2;
        m_cell[i] = new QFrame(m_grid);
        m_cell[i]->setGeometry(9 + 150 * c, 14 + 75 * r, 130, 60);
        // Only the cell at port_sel starts with the green border.
        m_cell[i]->setStyleSheet(QString::fromLatin1(i == port_sel ? kCellOn : kCellOff));
        QLabel *icon = new QLabel(m_grid);
        icon->setGeometry(59 + 150 * c, 17 + 75 * r, 32, 28);
        icon->setScaledContents(true);
        GuiLanguage::setPixmap(icon, GuiLanguage::png(QStringLiteral("offline")));
        QLabel *caption = new QLabel(m_grid);
        caption->setObjectName(QStringLiteral("caption_%1").arg(i));
        caption->setGeometry(29 + 150 * c, 45 + 75 * r, 91, 28);
        caption->setAlignment(Qt::AlignCenter);
        caption->setTextFormat(Qt::PlainText);
        caption->setStyleSheet(QStringLiteral("background-color: #212435;color: #FFFFFF;font: 12pt"));
        // Captions number the ports from 1 across groups; for example, group 1, cell 2 is numbered
        // 11.
        const int n = 8 * port_group + i + 1;
        const char *format = variant == GuiLanguage::Chinese ? "网口LED%1" : variant == GuiLanguage::Traditional ? "網口LED%1" : "LED%1";
        TextFit::setText(caption, QString::fromUtf8(format).arg(n));
        // The button's object name is its cell index, which zuv_button_wlan_clicked parses back to
        // find the cell.
        QPushButton *b = PageWidgets::flatButton(m_grid, QString::number(i), QRect(10 + 150 * c, 15 + 75 * r, 128, 58));
        connect(b, &QPushButton::clicked, this, &OutputSet::zuv_button_wlan_clicked);
    }
    // A child added after its parent is shown stays hidden until show is called.
    m_grid->show();
}

// Shows the four area values of `port` in the disabled fields; ports past 23 show FPGA 0's port 0,
// as portArea reads them.
void OutputSet::wlan_para_get(uint16_t port)
{
    const Area a = portArea(port);
    m_areaX->setText(QString::number(a.x));
    m_areaY->setText(QString::number(a.y));
    m_areaW->setText(QString::number(a.w));
    m_areaH->setText(QString::number(a.h));
}

// Rejects any sender whose object name is not a number from 0 to 7. It then moves the green border
// from the old cell to the new one and shows that port's area. For example, group 2, cell 5 reads
// port 21, which is index 9 of FPGA 1.
void OutputSet::zuv_button_wlan_clicked()
{
    bool ok = false;
    const int i = sender() ? sender()->objectName().toInt(&ok) : -1;
    if (!ok || i < 0 || i > 7)
        return;
    m_cell[port_sel]->setStyleSheet(QString::fromLatin1(kCellOff));
    port_sel = uint8_t(i);
    wlan_para_get(uint16_t(port_sel + 8 * port_group));
    m_cell[port_sel]->setStyleSheet(QString::fromLatin1(kCellOn));
}

// port_group and port_sel must change before wlan_init, which numbers and lights the cells from
// them. The group's first cell is selected and its port's area shown; group 3 would give ports 24
// to 31, which read FPGA 0's port 0.
void OutputSet::chooseGroup(int group)
{
    moveFocus(m_wlanFocus, m_groupButton[group], kPairPlain, kPairLit);
    port_group = uint8_t(group);
    port_sel = 0;
    wlan_init();
    wlan_para_get(uint16_t(8 * port_group));
}

void OutputSet::on_Button_wlan1_clicked() { chooseGroup(0); }
void OutputSet::on_Button_wlan2_clicked() { chooseGroup(1); }
void OutputSet::on_Button_wlan3_clicked() { chooseGroup(2); }
void OutputSet::on_Button_wlan4_clicked() { chooseGroup(3); }

// The port tab's apply and cancel only move the highlight; nothing is written.
void OutputSet::on_Button_apply2_clicked()
{
    moveFocus(m_applyFocus2, findChild<QPushButton *>(QStringLiteral("Button_apply2")), kPairPlain, kPairLit);
}

void OutputSet::on_Button_cancel2_clicked()
{
    moveFocus(m_applyFocus2, findChild<QPushButton *>(QStringLiteral("Button_cancel2")), kPairPlain, kPairLit);
}

void OutputSet::language_changed()
{
    // Looks up a child by name and fits the text to it; children that are not found, or are
    // neither a QLabel nor a QPushButton, are skipped.
    auto set = [this](const char *name, const QString &text) {
        QWidget *w = findChild<QWidget *>(QString::fromLatin1(name));
        if (auto *l = qobject_cast<QLabel *>(w))
            TextFit::setText(l, text);
        else if (auto *b = qobject_cast<QPushButton *>(w))
            TextFit::setText(b, text);
    };
    set("label_title", GuiLanguage::text("输出设置", "Output Seeting", "Выход", "Thông số đầu ra", "輸出設置"));
    set("label_s1", GuiLanguage::text("1.设置LED屏宽高", "1.Set LED W&H", "1.Разрешение LED", "1.Cài đặt thông số led",
                                      "1.設置LED屏寬高"));
    set("label_s2", GuiLanguage::text("2.选择拼接方式", "2.Splice", "2.Сплайсер", "2.Ghép nối", "2.選擇拼接方式"));
    set("Button_ledset", GuiLanguage::text("LED设置", "LED Setting", "Настройка LED", "Cài đặt LED", "LED設置"));
    set("Button_lanset", GuiLanguage::text("网口输出", "Port output", "Настройка LAN", "Cài đặt\ncổng MẠNG", "網口輸出"));
    const QString w = GuiLanguage::text("宽", "W", "Ширина", "Rộng", "寬");
    const QString h = GuiLanguage::text("高", "H", "Высота", "Cao", "高");
    for (const char *name : {"label_width", "label_out1_width", "label_out2_width", "label_W"})
        set(name, w);
    for (const char *name : {"label_height", "label_out1_height", "label_out2_height", "label_H"})
        set(name, h);
    set("label_tip", GuiLanguage::text("可设LED屏最大点数:%1(宽),%2(高)", "LED max:%1(w),%2(h)",
                                       "Ширина:%1(px)Высота:%2(px)", "Điểm ảnh lớn nhất:%1(ngang),%2(dọc)",
                                       "可設LED屏最大點數:%1(寬),%2(高)")
                         .arg(OutputEntry::kMaxSide)
                         .arg(OutputEntry::kMaxSide));
    const QString cancel = GuiLanguage::text("取消", "Cancle", "Отмена", "Hủy bỏ", "取消");
    const QString apply = GuiLanguage::text("应用", "Apply", "OK", "Đồng ý", "應用");
    set("Button_cancel1", cancel);
    set("Button_cancel2", cancel);
    set("Button_apply1", apply);
    set("Button_apply2", apply);
    const int variant = GuiLanguage::variant();
    // Only the first three group buttons are titled, as 1~8, 9~16 and 17~24 with the language's
    // prefix; the fourth stays hidden and untitled.
    for (int n = 0; n < 3; ++n) {
        const char *format = variant == GuiLanguage::Chinese ? "网口%1~%2" : variant == GuiLanguage::Traditional ? "網口%1~%2" : "LED%1~%2";
        TextFit::setText(m_groupButton[n], QString::fromUtf8(format).arg(8 * n + 1).arg(8 * n + 8));
    }
    // The box is refilled last, because its item texts change with the language.
    combox_language_change();
}

void OutputSet::combox_language_change()
{
    const QSignalBlocker quiet(m_combo);
    // Clearing the box drops its index, so the index is saved first. An empty box gives -1, and
    // the held splice is used instead, as on the first call from the constructor, when para_init
    // ran on an empty box.
    const int index = m_combo->currentIndex() >= 0 ? m_combo->currentIndex() : m_entry.comboIndex;
    m_combo->clear();
    m_combo->addItem(GuiLanguage::text("水平拼接", "horizontal", "Горизонтально", "Chiều ngang", "水平拼接"));
    m_combo->addItem(GuiLanguage::text("垂直拼接", "VerticalS", "Вертикально", "Chiều cao", "垂直拼接"));
    m_combo->addItem(GuiLanguage::text("复制模式", "copy", "Дублирование", "Sao chép", "複製模式"));
    m_combo->setCurrentIndex(index);
}
