/*
 * Builds a fixed 800×480 frameless dialog with an image, a centred message and a dots label,
 * animated by the global tick or by its own timers. update_time_deal moves the image one pixel
 * every second tick, bouncing between 160 and 182, and advances the dots every hundredth tick.
 * firmware_update_start shows the single instance in g_move_update, creating it when needed.
 * firmware_update_over detaches that instance from the global before closing it with
 * delete-on-close.
 */
#include "gui/firmwareupdate.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "gui/gui_language.h"
#include "platform/line_log.h"

#include <QLabel>
#include <QTimerEvent>
#include <cstdio>

FirmwareUpdate *g_move_update = nullptr;

FirmwareUpdate::FirmwareUpdate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FirmwareUpdate"));
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Dialog"));
    resize(800, 480);
    setStyleSheet(QStringLiteral("background-color: rgb(16, 16, 28);"));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("update_image"));
    m_image->setGeometry(m_x, m_y, 128, 128);
    GuiLanguage::setPixmap(m_image, GuiLanguage::png(QStringLiteral("update")));
    const QString style = QStringLiteral("color: #FFFFFF;font: 30px");
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("update_text"));
    m_text->setStyleSheet(style);
    m_text->setAlignment(Qt::AlignCenter);
    m_dots = new QLabel(this);
    m_dots->setObjectName(QStringLiteral("update_dots"));
    m_dots->setStyleSheet(style);
    placeText(QString::fromUtf8("升级中，请勿断电"), 30);
    language_changed();
}

FirmwareUpdate::~FirmwareUpdate()
{
    if (g_move_update == this)
        g_move_update = nullptr;
}

void FirmwareUpdate::placeText(const QString &text, int perChar)
{
    // The text width is estimated as the number of characters times perChar and centred in 800
    // pixels. "Updating" is 8 × 18 = 144 wide at x = 328, and the dots label starts right after it
    // at x = 472.
    const int w = int(text.size()) * perChar;
    const int x = (800 - w) >> 1;
    m_text->setText(text);
    m_text->setGeometry(x, 390, w, 50);
    m_dots->setGeometry(x + w, 390, 100, 50);
}

void FirmwareUpdate::language_changed()
{
    switch (GuiLanguage::variant()) {
    case GuiLanguage::Chinese:
        placeText(QString::fromUtf8("升级中，请勿断电"), 30);
        break;
    case GuiLanguage::Traditional:
        placeText(QString::fromUtf8("升級中，請勿斷電"), 30);
        break;
    default:
        placeText(QStringLiteral("Updating"), 18);
        break;
    }
}

void FirmwareUpdate::handleTimerID1()
{
    int y;
    // Going down, the image moves one pixel per call until it reaches 182, then steps to 181 and
    // turns up. Going up, it stops at 160, steps to 161 and turns down. Starting from 176, it
    // stays within 160–182.
    if (m_down) {
        if (m_image->y() == 182) {
            y = 181;
            m_down = 0;
        } else {
            y = m_y + 1;
        }
    } else {
        if (m_image->y() == 160) {
            y = 161;
            m_down = 1;
        } else {
            y = m_y - 1;
        }
    }
    m_y = y;
    m_image->setGeometry(m_x, m_y, 128, 128);
}

void FirmwareUpdate::handleTimerID2()
{
    // The count is incremented before use, so the first call shows ".", then "..", then "...", and
    // the cycle repeats.
    ++m_dotCount;
    static const char *const dots[3] = {"...", ".", ".."};
    m_dots->setText(QString::fromLatin1(dots[m_dotCount % 3]));
}

void FirmwareUpdate::update_time_deal()
{
    // Nothing happens once firmware_update_over has cleared the global.
    if (!g_move_update)
        return;
    const uint32_t t = G_timeTicks.load();
    if (t % 2 == 0)
        handleTimerID1();
    if (t % 100 == 0)
        handleTimerID2();
    // Coalesced repaint: the same picture without a full redraw per tick.
    update();
}

void FirmwareUpdate::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer1)
        handleTimerID1();
    else if (event->timerId() == m_timer2)
        handleTimerID2();
}

void firmware_update_start()
{
    if (g_move_update) {
        g_move_update->show();
        return;
    }
    g_move_update = new FirmwareUpdate();
    g_move_update->show();
}

void firmware_update_over()
{
    if (!g_move_update)
        return;
    FirmwareUpdate *screen = g_move_update;
    // The global is cleared first so that a later start builds a fresh screen. WA_DeleteOnClose
    // makes close() free the dialog, and the destructor then finds the global already changed.
    g_move_update = nullptr;
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->close();
    if (debugOn())
        platform::LineLog::print("\n update_over !!!\n");
}
