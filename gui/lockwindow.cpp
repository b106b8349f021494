/*
 * Shows the status screen over the other pages: LED size, brightness, contrast, volume icon, IP
 * address and six window tiles. All values come from the live parameter block that GuiHandoff
 * copies. The constructor clears every label, then fills them in. syncUpdate compares the live
 * block with the shadow block and rewrites only the header values that changed, but it rebuilds
 * the tiles on every call. A release on the main widget or the tile frame calls leave(), which
 * closes and deletes the dialog and restores the recorded page focus, or the main window when none
 * was recorded.
 */
#include "gui/lockwindow.h"

#include "core/alias.h"
#include "core/crop_table.h"
#include "core/global.h"
#include "core/page_id.h"
#include "core/zuvrampara.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/mainwindow.h"
#include "gui/picture/source_list.h"
#include "gui/text_fit.h"
#include "ui_lockwindow.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

// The destructor clears this only when it still points at the window being destroyed.
LockWindow *g_lockwindow = nullptr;

namespace {

// The screen changes nothing: it shows the live block as copied under
// para_mutex (the copy stays the same until the next GuiHandoff call).
const RAM_PARA_BLOCK &live() { return GuiHandoff::copy().live; }

// One background colour per tile, indexed by window number 0 to 5.
const char *const kTileColours[6] = {"#867AE9", "#EBA83A", "#005A8D", "#FF96AD", "#39A9CB", "#FC5404"};

// An audio window number above 5 falls back to window 0, so RamPara::window() always gets 0 to 5.
int audioWindowIndex(const RAM_PARA_BLOCK &b)
{
    const int a = b.u8(RamPara::AUDIO_WINDOW);
    return a > 5 ? 0 : a;
}

QString ledSizeText(const RAM_PARA_BLOCK &b)
{
    // The pattern is chosen from five language variants. %1 takes the width and %2 the height, so
    // 1920 and 1080 give "LED size:1920 x 1080".
    const QString fmt = GuiLanguage::text("LED屏:%1 x %2", "LED size:%1 x %2", "Размер LED:%1 x %2", "Led:%1 x %2",
                                          "LED屏:%1 x %2");
    return fmt.arg(b.u16(RamPara::LED_WIDTH)).arg(b.u16(RamPara::LED_HEIGHT));
}

QString blackText() { return GuiLanguage::text("黑屏", "Black", "Черный", "Quay lại", "黑屏"); }

} // namespace

// Inputs 0 to 5 map to fixed names. Any other value gives an empty string, which leaves the tile's
// source unnamed.
QString LockWindow::inputName(int input)
{
    static const char *const names[6] = {"EXT", "DVI", "HDMI1", "HDMI2", "HDMI3", "HDMI4"};
    return (input >= 0 && input < 6) ? QString::fromLatin1(names[input]) : QString();
}

LockWindow::LockWindow(QWidget *parent) : QDialog(parent), ui(new Ui::LockWindow)
{
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    // With this filter, any release on the widget leaves the screen; see eventFilter.
    ui->widget->installEventFilter(this);
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *l : labels) {
        // Plain text makes every text set later show literally. The form's placeholder texts are
        // cleared so nothing shows until the init calls below fill the labels in.
        l->setTextFormat(Qt::PlainText);
        l->setText(QString());
    }
    GuiLanguage::setIcon(ui->main_Button, GuiLanguage::png(QStringLiteral("menu_status")), QSize(65, 60));
    GuiLanguage::setPixmap(ui->label_ip, GuiLanguage::png(QStringLiteral("ip")));
    GuiLanguage::setPixmap(ui->label_LED_icon, GuiLanguage::png(QStringLiteral("LED")));
    GuiLanguage::setPixmap(ui->label_bright_icon, GuiLanguage::png(QStringLiteral("bright")));
    GuiLanguage::setPixmap(ui->label_contrast_icon, GuiLanguage::png(QStringLiteral("contrast")));
    // Only the icon shows the volume state; the volume label stays hidden.
    ui->label_volume->hide();
    para_init();
    image_init();
    ip_changed();
    language_changed();
}

LockWindow::~LockWindow()
{
    if (g_lockwindow == this)
        g_lockwindow = nullptr;
    delete ui;
}

bool LockWindow::volume_check()
{
    const RAM_PARA_BLOCK &b = live();
    // Volume counts as on when bit 0x80 of the audio window's WIN_AUDIO byte is set.
    return b.u8(RamPara::window(audioWindowIndex(b)) + RamPara::WIN_AUDIO) & 0x80;
}

void LockWindow::setVolumeIcon(bool on)
{
    GuiLanguage::setPixmap(ui->label_volume_icon,
                           GuiLanguage::png(on ? QStringLiteral("volume_open") : QStringLiteral("volume_close")));
}

void LockWindow::para_init()
{
    const RAM_PARA_BLOCK &b = live();
    TextFit::setText(ui->label_input, ledSizeText(b));
    ui->label_bright->setText(QString::asprintf("%d", b.u16(RamPara::BRIGHTNESS)));
    ui->label_contrast->setText(QString::asprintf("%d", b.u16(RamPara::CONTRAST)));
    setVolumeIcon(volume_check());
}

void LockWindow::ip_changed() { TextFit::setText(ui->label_IPaddr, g_str_ip); }

void LockWindow::language_changed()
{
    TextFit::setText(ui->label_input, ledSizeText(live()));
    image_init();
}

void LockWindow::image_init()
{
    if (tile_frame) {
        // A release on the old frame may be what is being handled right now.
        tile_frame->hide();
        tile_frame->deleteLater();
    }
    // Each call builds a fresh frame. The tile_number, tile_source and tile_status members end up
    // pointing at the labels of the last tile built.
    tile_frame = new QFrame(this);
    tile_frame->setObjectName(QStringLiteral("tile_frame"));
    tile_frame->setGeometry(0, 130, 800, 350);
    tile_frame->installEventFilter(this);
    ZuvRamPara *para = ZuvRamPara::pInstance();
    const RAM_PARA_BLOCK &b = live();
    const uint16_t output = b.u16(RamPara::BLACKOUT);
    for (int i = 0; i < 6; ++i) {
        // Two columns 390 px apart and three rows 110 px apart. For example, window 3 sits at x0 =
        // 390, y0 = 110.
        const int x0 = 390 * (i % 2), y0 = 110 * (i / 2);
        const size_t rec = RamPara::window(i);
        tile_number = new QLabel(tile_frame);
        tile_number->setObjectName(QStringLiteral("tile_number_%1").arg(i));
        tile_number->setGeometry(x0 + 30, y0 + 15, 140, 90);
        tile_number->setStyleSheet(QStringLiteral("background-color: %1;font: 34px").arg(QLatin1String(kTileColours[i])));
        tile_number->setAlignment(Qt::AlignCenter);
        tile_number->setText(QString::number(i + 1));
        tile_source = new QLabel(tile_frame);
        tile_source->setObjectName(QStringLiteral("tile_source_%1").arg(i));
        tile_source->setGeometry(x0 + 180, y0 + 30, 206, 25);
        tile_source->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255)"));
        QFont f = tile_source->font();
        f.setPixelSize(20);
        tile_source->setFont(f);
        tile_source->setTextFormat(Qt::PlainText);
        tile_status = new QLabel(tile_frame);
        tile_status->setObjectName(QStringLiteral("tile_status_%1").arg(i));
        tile_status->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);font: 20px"));
        tile_status->setTextFormat(Qt::PlainText);
        // Window 0 always counts as open; the others only when WIN_ON is 1. A closed tile shows
        // its number and "Close", and no source or signal.
        const bool open = i == 0 || b.u16(rec + RamPara::WIN_ON) == 1;
        if (!open) {
            tile_status->setGeometry(x0 + 180, y0 + 50, 206, 25);
            tile_status->setText(GuiLanguage::text("未开启", "Close", "Откл", "Đóng", "未開啟"));
            continue;
        }
        // A source word that names no input shows no name and no signal.
        const SourceList::WindowSource src = SourceList::windowSource(b, i);
        // The zeros remain when the source names no input, so the status then reads "No signal".
        int width = 0, height = 0, refresh = 0;
        if (src.input >= 0) {
            const size_t sum = RamPara::inputSummary(src.input);
            // The input summary holds the width at offset 0, the height at 2 and the refresh rate
            // at 4.
            width = b.u16(sum);
            height = b.u16(sum + 2);
            refresh = b.u16(sum + 4);
        }
        if (src.input < 0) {
            tile_source->setText(QString());
        } else if (!src.crop) {
            ALIAS_PARA alias;
            // The alias name is elided to 206 px, the label's width. Without an alias, the fixed
            // input name is shown.
            if (get_json_alias_para(&alias, "source", src.input)) {
                const QString name = QString::fromStdString(alias.name);
                tile_source->setText(QFontMetrics(tile_source->font()).elidedText(name, Qt::ElideRight, 206));
            } else {
                tile_source->setText(inputName(src.input));
            }
        } else {
            para->ZuvCropSourceInit(b);
            // The crop the window names by its record, whatever the order of
            // the records and of the crop numbers.
            CROP_PARA crop{};
            if (CropTable::cropAtEntry(b, src.entry, &crop)) {
                // The crop number is bits 8 to 14 of crop.id plus one. An id of 0x0200 gives 2 + 1
                // = 3, shown as "HDMI1_Crop3".
                const int cropId = ((crop.id >> 8) & 0x7F) + 1;
                tile_source->setText(inputName(src.input) + QString::asprintf("_Crop%d", cropId));
            } else {
                tile_source->setText(inputName(src.input));  // a crop removed behind the window's back
            }
            // The crop's size replaces the input's. When the lookup fails, `crop` stays zero, so
            // the status reads "No signal".
            width = crop.width;
            height = crop.height;
        }
        tile_status->setGeometry(x0 + 180, y0 + 65, 206, 25);
        const uint16_t flags = b.u16(rec + RamPara::WIN_FLAGS);
        // A BLACKOUT value of 1 shows "Black" on every open tile. Otherwise the signal text is set
        // first, and the FLAG_BLACK flag then overrides it.
        if (output == 1) {
            tile_status->setText(blackText());
        } else {
            // Any zero among the three values means no signal. Otherwise the text reads, for
            // example, "1920x1080@60Hz".
            if (refresh == 0 || width == 0 || height == 0)
                tile_status->setText(GuiLanguage::text("无信号", "No signal", "Нет сигнала", "Không có tín hiệu", "無信號"));
            else
                tile_status->setText(QString::asprintf("%dx%d@%dHz", width, height, refresh));
            if (flags & RamPara::FLAG_BLACK)
                tile_status->setText(blackText());
        }
        // A BLACKOUT value of 2, or the freeze flag, adds a 32x32 freeze icon in the corner of the
        // number tile.
        if (output == 2 || (flags & RamPara::FLAG_FREEZE)) {
            tile_freeze = new QLabel(tile_number);
            tile_freeze->setObjectName(QStringLiteral("tile_freeze"));
            tile_freeze->setGeometry(0, 0, 32, 32);
            GuiLanguage::setPixmap(tile_freeze, GuiLanguage::png(QStringLiteral("freeze")));
        }
    }
    // Fitting runs after every label's text is set, so each text is fitted to its final content.
    TextFit::fitAll(tile_frame);
    tile_frame->show();
}

void LockWindow::syncUpdate()
{
    // The language change is applied first, so label_input is rebuilt in the new language even
    // when the size is unchanged.
    if (GuiHandoff::languageChanged())
        language_changed();
    const GuiHandoff::Copy &copy = GuiHandoff::copy();
    const RAM_PARA_BLOCK &b = copy.live;
    const RAM_PARA_BLOCK &s = copy.shadow;
    // Only the header values that differ between the live and shadow copies are rewritten.
    if (b.u16(RamPara::LED_WIDTH) != s.u16(RamPara::LED_WIDTH) || b.u16(RamPara::LED_HEIGHT) != s.u16(RamPara::LED_HEIGHT))
        TextFit::setText(ui->label_input, ledSizeText(b));
    if (b.u16(RamPara::BRIGHTNESS) != s.u16(RamPara::BRIGHTNESS))
        ui->label_bright->setText(QString::asprintf("%d", b.u16(RamPara::BRIGHTNESS)));
    if (b.u16(RamPara::CONTRAST) != s.u16(RamPara::CONTRAST))
        ui->label_contrast->setText(QString::asprintf("%d", b.u16(RamPara::CONTRAST)));
    const size_t aw = RamPara::window(audioWindowIndex(b)) + RamPara::WIN_VOLUME;
    // The 16-bit value at WIN_VOLUME is compared, and the icon follows bit 0x80 of the byte at
    // WIN_VOLUME + 1.
    if (b.u16(aw) != s.u16(aw))
        setVolumeIcon(b.u8(aw + 1) & 0x80);
    // The tiles and the IP address are rebuilt on every call, whether or not anything changed.
    image_init();
    ip_changed();
}

void LockWindow::leave()
{
    // m_left makes a second release, or the button after a release, do nothing once the screen is
    // already closing.
    if (m_left)
        return;
    m_left = true;
    // WA_DeleteOnClose makes close() delete the dialog. Its destructor then clears g_lockwindow.
    setAttribute(Qt::WA_DeleteOnClose);
    close();
    // A return focus of 0 means none was recorded, so the main window takes the focus.
    g_page_focus = m_returnFocus ? m_returnFocus : uint8_t(PageId::MainWindow);
    if (g_mainwindow)
        g_mainwindow->language_changed();
}

void LockWindow::on_main_Button_clicked() { leave(); }

bool LockWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Events for any other watched object go to the default handling.
    if (watched != ui->widget && watched != tile_frame)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        leave();
        return true;
    // Press, double-click and move are swallowed, so only the release acts, and the widgets under
    // the filter never see the gesture.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}
