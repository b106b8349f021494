/*
 * Builds and times the shared notice dialog. tip_create deletes any old frame and builds a new one
 * holding either the check icon (kind 1) or a wrapped, centred text from kindText, then calls
 * tip_show, which starts a modal exec() run unless a notice is already up. The tick calls
 * tip_outtime_deal, whose counter ends the notice at 300 calls by hiding the dialog and clearing
 * g_tip_flag. The counter is not reset when content is replaced, so a replaced notice keeps its
 * remaining time.
 */
#include "gui/tip.h"

#include "core/debug_switch.h"
#include "gui/gui_language.h"
#include "platform/line_log.h"

#include <QFrame>
#include <QLabel>
#include <cstdio>

std::atomic<uint8_t> g_tip_flag{0};
TIP *g_tip = nullptr;

TIP::TIP(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TIP"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(400, 300);
    setWindowTitle(QStringLiteral("Dialog"));
}

TIP::~TIP() = default;

QString TIP::kindText(int kind)
{
    switch (kind) {
    case 3:
        return GuiLanguage::text("U盘已接入\n请稍候…", "USB driver is connected,please wait...",
                                 "Драйвер USB подключен,\nпожалуйста,подождите...", "Usb đã truy cập\nxin vui lòng chờ …",
                                 "U盤已接入\n請稍候…");
    case 4:
        return GuiLanguage::text("U盘已拔出", "USB drive is unplugged.", "USB-накопитель отключен \nот сети.",
                                 "USB Thì không kết nối.", "U盤已拔出");
    case 5:
        return GuiLanguage::text("正在读取中，请稍候…", "Reading the data,pls wait", "Прочитайте данные,\nпожалуйста,подождите",
                                 "Đang đọc,xin vui lòng chờ …", "正在讀取中，請稍候…");
    default:
        return QString();
    }
}

void TIP::tip_create(int kind)
{
    // Deleting the frame also deletes the icon or text label built as its child, so nothing of the
    // old content is left.
    if (m_frame) {
        delete m_frame;
        m_frame = nullptr;
    }
    if (kind != 1 && kind != 3 && kind != 4 && kind != 5)
        return;
    ++m_created;
    const QString frameStyle = QStringLiteral("background-color:rgb(136, 138, 133);");
    if (kind == 1) {
        // Kind 1 uses a 180 x 100 dialog and the other kinds 340 x 100; in both the frame fills
        // the whole dialog.
        setGeometry(310, 190, 180, 100);
        m_frame = new QFrame(this);
        m_frame->setGeometry(0, 0, 180, 100);
        m_frame->setStyleSheet(frameStyle);
        QLabel *icon = new QLabel(m_frame);
        icon->setObjectName(QStringLiteral("tip_icon"));
        icon->setGeometry(40, 0, 100, 100);
        GuiLanguage::setPixmap(icon, GuiLanguage::png(QStringLiteral("check_180")));
        icon->raise();
    } else {
        setGeometry(200, 190, 340, 100);
        m_frame = new QFrame(this);
        m_frame->setGeometry(0, 0, 340, 100);
        m_frame->setStyleSheet(frameStyle);
        QLabel *text = new QLabel(m_frame);
        text->setObjectName(QStringLiteral("tip_text"));
        text->setGeometry(5, 5, 330, 80);
        text->setStyleSheet(QStringLiteral("font: 20px"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        // Plain text keeps the language strings from being read as rich text; their "\n" gives the
        // line breaks, and word wrap handles the rest inside the 330 x 80 label.
        text->setTextFormat(Qt::PlainText);
        text->setText(kindText(kind));
    }
    m_frame->show();
    tip_show();
}

void TIP::tip_show()
{
    // A notice already up keeps its modal run and its time; only the content
    // was replaced.
    if (g_tip_flag.load() && isVisible())
        return;
    // The flag is set before exec() because exec() only returns once the notice has gone, and the
    // tick needs the flag while it waits.
    g_tip_flag = 1;
    exec();
}

void TIP::tip_outtime_deal()
{
    ++m_counter;
    // At one call per tick, 300 calls is the lifetime of a notice; hide() ends the modal run
    // started by exec(), so tip_show and tip_create then return.
    if (m_counter >= 300) {
        hide();
        m_counter = 0;
        g_tip_flag = 0;
        if (debugOn())
            platform::LineLog::print("\n tip over! \n");
    }
}
