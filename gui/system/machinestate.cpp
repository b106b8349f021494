/*
 * Builds the device information page in code: the SN label, a 24-port link panel, six input icons,
 * and the MCU and FPGA version labels. Each widget gets an object name, and the rest of the page
 * finds it again with findChild. Because of this, buildForm must run before connectSlotsByName and
 * before every lookup in the constructor. initWlan rebuilds the port panel from the engine's link
 * mask. source_check sets the input icons from the parameter block's signal slots. version_changed
 * reads FPGA registers. syncUpdate refreshes the icons on every event and rebuilds the port panel
 * only on event 11.
 */
#include "gui/system/machinestate.h"

#include "core/global.h"
#include "core/ram_para_block.h"
#include "fpga/fpga_manage.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"

#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

MachineState *g_machinestate = nullptr;

namespace {

const char *const kPanel = "background-color: rgb(33, 36, 53);";

// The application's version and build date.
constexpr int kMajor = 11, kMinor = 2, kRevision = 1;
// The date parts are written in hex so that printing them in base 16 shows their digits as
// written; for example, twoHex(0x03) gives "03".
constexpr int kYear = 0x2026, kMonth = 0x03, kDay = 0x30;

// The inputs in code order: the name label, its x and width, the icon label
// and x, and the icons without and with a signal.
struct Input {
    const char *nameLabel;
    int nameX, nameWidth;
    const char *icon;
    int iconX;
    const char *off, *on;
};
// Entry i also names the icon for slot i of the signal table read by source_check, so reordering
// this array changes which slot lights which icon.
const Input kInputs[6] = {
    {"label_s_EXT", 43, 44, "label_EXT", 15, "exthui", "extlv"},
    {"label_s_DVI", 161, 44, "label_DVI", 130, "dvihui", "dvilv"},
    {"label_s_HDMI1", 264, 70, "label_HDMI1", 245, "HDMI13_hui", "HDMI13_lv"},
    {"label_s_HDMI2", 379, 70, "label_HDMI2", 360, "HDMI13_hui", "HDMI13_lv"},
    {"label_s_HDMI3", 494, 70, "label_HDMI3", 475, "HDMI20_hui", "HDMI20_lv"},
    {"label_s_HDMI4", 609, 70, "label_HDMI4", 590, "HDMI20_hui", "HDMI20_lv"},
};


// Gives a white plain-text label in the parent's font at 15 points.
QLabel *textLabel(QWidget *parent, const char *name, const QRect &r)
{
    QLabel *l = PageWidgets::plainLabel(parent, QString::fromLatin1(name), r, QString::fromLatin1(PageWidgets::kWhiteText));
    l->setFont(PageWidgets::points(parent, 15));
    return l;
}

// Gives an empty label whose pixmap is scaled to fill its rectangle.
QLabel *imageLabel(QWidget *parent, const char *name, const QRect &r)
{
    QLabel *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setScaledContents(true);
    return l;
}

QFrame *panel(QWidget *parent, const char *name, const QRect &r)
{
    QFrame *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(r);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    f->setStyleSheet(QString::fromLatin1(kPanel));
    return f;
}

// Gives at least two lowercase hex digits: 5 → "05", 0x1a → "1a", 0x123 → "123".
QString twoHex(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); }

} // namespace

MachineState::MachineState(QWidget *parent) : Page(PageId::MachineState, g_machinestate, this, parent)
{
    PageFrame::setup(this, QStringLiteral("MachineState"));
    buildForm();
    QMetaObject::connectSlotsByName(this);
    GuiLanguage::setPixmap(findChild<QLabel *>(QStringLiteral("label_state1")), GuiLanguage::png(QStringLiteral("output_state")));
    GuiLanguage::setPixmap(findChild<QLabel *>(QStringLiteral("label_state2")), GuiLanguage::png(QStringLiteral("input_state")));
    initWlan();
    language_changed();
    version_changed();
    source_check();
    // A single-space barcode counts as unset, and the form's placeholder SN stays.
    const QString barcode = g_str_barcode.get();
    if (barcode != QLatin1String(" "))
        findChild<QLabel *>(QStringLiteral("label_2"))->setText(QStringLiteral("SN:") + barcode);
}

void MachineState::buildForm()
{
    setFont(PageWidgets::points(this, 15));
    QPushButton *back = findChild<QPushButton *>(QStringLiteral("Button_back"));
    back->setFont(PageWidgets::points(this, 20));
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setGeometry(140, 15, 520, 42);
    title->setFont(PageWidgets::points(this, 18));
    title->setStyleSheet(QString::fromLatin1(PageWidgets::kWhiteText));

    QFrame *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(20, 68, 760, 400);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("#frame{border:1px solid rgb(133, 129, 153);}"));
    // Placeholder text, replaced by the constructor when a barcode is set.
    textLabel(frame, "label_2", QRect(20, 10, 400, 33))->setText(QStringLiteral("SN:JX99999999999999999999"));
    imageLabel(frame, "label_state1", QRect(10, 53, 30, 130));
    imageLabel(frame, "label_state2", QRect(10, 193, 30, 110));
    imageLabel(frame, "label_state3", QRect(10, 313, 30, 80));

    QFrame *inputs = panel(frame, "frame_3", QRect(40, 193, 710, 110));
    for (const Input &in : kInputs) {
        QLabel *name = textLabel(inputs, in.nameLabel, QRect(in.nameX, 15, in.nameWidth, 28));
        name->setText(QString::fromLatin1(in.nameLabel + 8));  // after "label_s_"
        imageLabel(inputs, in.icon, QRect(in.iconX, 58, 100, 32));
    }

    QFrame *versions = panel(frame, "frame_4", QRect(40, 313, 710, 80));
    textLabel(versions, "label_MCU", QRect(11, 26, 330, 28))->setText(QStringLiteral("MCU:9999999999999999999"));
    textLabel(versions, "label_FPGA1", QRect(371, 6, 329, 28))->setText(QStringLiteral("FPGA1:9999999999999999999"));
    textLabel(versions, "label_FPGA2", QRect(371, 44, 329, 28))->setText(QStringLiteral("FPGA2:9999999999999999999"));
}

void MachineState::initWlan()
{
    QFrame *frame = findChild<QFrame *>(QStringLiteral("frame"));
    // initWlan runs again from syncUpdate, so the old panel and all its labels are removed before
    // the new one is built.
    delete port_frame;
    port_frame = new QFrame(frame);
    port_frame->setObjectName(QStringLiteral("port_frame"));
    port_frame->setGeometry(40, 53, 710, 130);
    port_frame->setStyleSheet(QString::fromLatin1(kPanel));
    // Without an engine the mask is 0, and every port shows offline.
    const uint32_t mask = fpga_manage::p_fpga_manage ? fpga_manage::p_fpga_manage->get_wlan_state() : 0;
    const QString online = GuiLanguage::png(QStringLiteral("online"));
    const QString offline = GuiLanguage::png(QStringLiteral("offline"));
    // Port p+1 uses bit p. Ports pair up into twelve columns 56 px apart, with even p on top. For
    // example, p=4 (port 5) is in column 2 at x=136, number at y 4, icon at y 32. p=5 (port 6) is
    // in the same column, icon at y 70, number at y 98.
    for (int p = 0; p < 24; ++p) {
        const int column = p / 2;
        const bool upper = p % 2 == 0;
        // The number centred over (or under) its icon, wide enough for two digits.
        QLabel *number = PageWidgets::plainLabel(port_frame, QStringLiteral("port_number_%1").arg(p + 1),
                                                 QRect(24 + 56 * column, upper ? 4 : 98, 32, 28),
                                                 QStringLiteral("color: rgb(255, 255, 255);font: 20px"));
        number->setAlignment(Qt::AlignCenter);
        number->setText(QString::number(p + 1));
        QLabel *icon = imageLabel(port_frame, "", QRect(24 + 56 * column, upper ? 32 : 70, 32, 28));
        icon->setObjectName(QStringLiteral("port_icon_%1").arg(p + 1));
        GuiLanguage::setPixmap(icon, (mask >> p) & 1 ? online : offline);
    }
    port_frame->show();
}

// Needs a nonzero width and height plus either a nonzero rate or nonzero flags. For example, 1920,
// 1080, 0, 0 gives no signal.
bool MachineState::hasSignal(uint16_t width, uint16_t height, uint8_t rate, uint8_t flags)
{
    return width != 0 && height != 0 && (rate != 0 || flags != 0);
}

void MachineState::source_check()
{
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    for (int i = 0; i < 6; ++i) {
        // Each slot is 6 bytes from 256: width, height (16-bit each), then rate and flags bytes.
        // Slot 2 spans 268..273.
        const size_t at = 256 + 6 * size_t(i);
        const bool on = hasSignal(b.u16(at), b.u16(at + 2), b.u8(at + 4), b.u8(at + 5));
        const Input &in = kInputs[i];
        GuiLanguage::setPixmap(findChild<QLabel *>(QString::fromLatin1(in.icon)),
                               GuiLanguage::png(QString::fromLatin1(on ? in.on : in.off)));
    }
}

QString MachineState::mcuVersion()
{
    // The version parts are two-digit decimal, so 2 prints as "02". The date parts go through base
    // 16, as described for the constants.
    return QStringLiteral("MCU:V%1.%2.%3 %4-%5-%6")
        .arg(kMajor, 2, 10, QLatin1Char('0'))
        .arg(kMinor, 2, 10, QLatin1Char('0'))
        .arg(kRevision, 2, 10, QLatin1Char('0'))
        .arg(QString::number(kYear, 16), twoHex(kMonth), twoHex(kDay));
}

QString MachineState::fpgaVersion(int n, uint8_t version, uint8_t day, uint8_t month, uint8_t year)
{
    // The first two parts are fixed ("11" and "00"). The version byte prints in hex. A year byte
    // yy becomes 0x2000+yy in hex, so it reads "20" followed by its two hex digits.
    return QStringLiteral("FPGA%1:V%2.%3.%4 %5-%6-%7")
        .arg(n)
        .arg(twoHex(0x11), twoHex(0), twoHex(version), QString::number(0x2000 + year, 16), twoHex(month), twoHex(day));
}

void MachineState::version_changed()
{
    findChild<QLabel *>(QStringLiteral("label_MCU"))->setText(mcuVersion());
    const char *labels[2] = {"label_FPGA1", "label_FPGA2"};
    const fpga_manage *engine = fpga_manage::p_fpga_manage;
    if (!engine)
        return;  // no engine: the form text stays
    // Registers 28, 29, 30 and 31 of each FPGA feed the version, day, month and year arguments, in
    // that order.
    const fpga_bus &bus = engine->bus();
    for (uint8_t f = 0; f < 2; ++f) {
        findChild<QLabel *>(QString::fromLatin1(labels[f]))
            ->setText(fpgaVersion(f + 1, bus.reg(f, 28), bus.reg(f, 29), bus.reg(f, 30), bus.reg(f, 31)));
    }
}

void MachineState::language_changed()
{
    PageFrame::setTitle(this, GuiLanguage::text("设备信息", "Devices", "Устройство", "Thiết bị", "設備信息"));
    const int v = GuiLanguage::variant();
    const QString ru = QStringLiteral("ru_");
    // The version image prefix is "ru_" for Russian, none for Chinese and Traditional, and "en_"
    // otherwise. The output and input images only have a Russian variant; for example, Vietnamese
    // gets "en_version_state" and "output_state".
    const QString version = v == GuiLanguage::Russian ? ru : (v == GuiLanguage::Chinese || v == GuiLanguage::Traditional)
                                                                 ? QString()
                                                                 : QStringLiteral("en_");
    const QString sides = v == GuiLanguage::Russian ? ru : QString();
    GuiLanguage::setPixmap(findChild<QLabel *>(QStringLiteral("label_state3")), GuiLanguage::png(version + QStringLiteral("version_state")));
    GuiLanguage::setPixmap(findChild<QLabel *>(QStringLiteral("label_state1")), GuiLanguage::png(sides + QStringLiteral("output_state")));
    GuiLanguage::setPixmap(findChild<QLabel *>(QStringLiteral("label_state2")), GuiLanguage::png(sides + QStringLiteral("input_state")));
}

void MachineState::syncUpdate(int event)
{
    Page::syncUpdate(event);
    source_check();
    // Every event refreshes the input icons. The port panel is rebuilt only for event 11 and only
    // when an engine exists.
    if (event == 11 && fpga_manage::p_fpga_manage)
        initWlan();
}
