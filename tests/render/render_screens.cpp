// Renders the touch screen's main pictures in each of the five languages to
// PNG files, so a person can look at them:
//   <out>/<lang>_home.png      the status home screen
//   <out>/<lang>_menu.png      the main menu with the tool strip
//   <out>/<lang>_usermode.png  the main menu with the user-mode save window
//   <out>/<lang>_usermode_load.png  ... and with the load window
//   <out>/<lang>_keypad.png    the main menu with the number keypad
//   <out>/<lang>_notice.png    the main menu with a USB notice
//   <out>/<lang>_option.png    the settings menu
//   <out>/<lang>_option_code.png  ... with its access-code prompt, three digits typed
//   <out>/<lang>_sources.png   the source choice, a window showing a crop
//   <out>/<lang>_sources_menu.png  ... with its two menu buttons
//   <out>/<lang>_sources_none.png  ... with window 1's source naming no input
//   <out>/<lang>_crops.png     the crop page's list
//   <out>/<lang>_crop_form.png ... with the form of a crop being changed
//   <out>/<lang>_crop_add.png  ... with the form of a new crop
//   <out>/<lang>_edid.png      the custom EDID page
//   <out>/<lang>_edid_form.png ... with its edit box open
//   <out>/<lang>_link.png      the communication page's serial tab
//   <out>/<lang>_link_net.png  ... its network tab
//   <out>/<lang>_link_keypad.png ... with the keypad on a mask octet
//   <out>/<lang>_link_cancel.png ... after Cancel (its highlight)
//   <out>/<lang>_modes.png     the user-mode page on the current mode, captions on
//   <out>/<lang>_modes_empty.png ... on an empty slot
//   <out>/<lang>_advanced.png  the advanced settings' LCD display sub-page
//   <out>/<lang>_advanced_languages.png ... its factory setup, languages and fonts
//   <out>/<lang>_advanced_other.png ... its other settings
//   <out>/<lang>_advanced_resets.png ... its factory resets, level 2 last pressed
//   <out>/<lang>_advanced_aging.png ... its aging log, 17 samples, first page
//   <out>/<lang>_advanced_plan.png ... its hidden timed plan, timer tab chosen
//   <out>/<lang>_test_chart.png the test chart, pattern 6 chosen
//   <out>/<lang>_quality.png   the picture quality page
//   <out>/<lang>_quality_temperature.png ... its colour-temperature tab
//   <out>/<lang>_output.png    the output set-up, horizontal splice
//   <out>/<lang>_output_ports.png ... its port areas, group 9~16
//   <out>/<lang>_layout.png    the window layout, window 2 (a named crop window, splice point-to-point)
//   <out>/<lang>_layout_keypad.png ... with the keypad on its width
//   <out>/<lang>_layout_off.png ... window 5, which is off
// with <lang> one of zh, en, ru, vn, tw. Runs offscreen with a scratch root;
// nothing of the system is touched. The widest values the top bands can show
// are used, and every text of every screen (also the other notices, which
// are not saved) must fit its box: the run fails and names each text that
// does not.
#include "core/config_engine.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/zuvrampara.h"
#include "gui/gui_language.h"
#include "gui/lockwindow.h"
#include "gui/mainwindow.h"
#include "fpga/fpga_manage.h"
#include "fpga/recovery_result.h"
#include "gui/my_lineedit.h"
#include "gui/numberkeyboard.h"
#include "gui/mapping/smartmapping.h"
#include "gui/mapping/test_chart.h"
#include "gui/page_frame.h"
#include "gui/picture/inputchoose.h"
#include "gui/picture/imagelayout.h"
#include "gui/picture/imagequality.h"
#include "gui/picture/inputcut.h"
#include "gui/setup/custommode.h"
#include "gui/setup/linkoption.h"
#include "gui/system/advancedoption.h"
#include "gui/setup/outputset.h"
#include "gui/system/about.h"
#include "gui/system/dialog.h"
#include "gui/system/edidset.h"
#include "gui/system/machinestate.h"
#include "gui/system/option.h"
#include "gui/tip.h"
#include "platform/paths.h"
#include "text_fit_check.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

void sampleBlock(ZuvRamPara *para)
{
    RAM_PARA_BLOCK &b = para->ram_para;
    b.setU16(RamPara::LED_WIDTH, 65535);
    b.setU16(RamPara::LED_HEIGHT, 65535);
    b.setU16(RamPara::BRIGHTNESS, 80);
    b.setU16(RamPara::CONTRAST, 50);
    auto summary = [&b](int input, int w, int h, int hz) {
        b.setU16(RamPara::inputSummary(input), uint16_t(w));
        b.setU16(RamPara::inputSummary(input) + 2, uint16_t(h));
        b.setU16(RamPara::inputSummary(input) + 4, uint16_t(hz));
    };
    summary(2, 1920, 1080, 60);
    summary(3, 3840, 2160, 30);
    summary(5, 1280, 720, 50);
    auto window = [&b](int w, uint16_t on, uint16_t src, uint16_t flags) {
        b.setU16(RamPara::window(w) + RamPara::WIN_ON, on);
        b.setU16(RamPara::window(w) + RamPara::WIN_SOURCE, src);
        b.setU16(RamPara::window(w) + RamPara::WIN_FLAGS, flags);
    };
    b.setU16(RamPara::cropRecord(0), 0x8103);  // input 3, crop 2
    b.setU16(RamPara::cropRecord(0) + RamPara::CROP_W, 960);
    b.setU16(RamPara::cropRecord(0) + RamPara::CROP_H, 540);
    // Five more crops of input 3 (numbers 1, 3, 4, 5, 6): two pages.
    const int more[5] = {1, 3, 4, 5, 6};
    for (int i = 0; i < 5; ++i) {
        const size_t r = RamPara::cropRecord(1 + i);
        b.setU16(r, uint16_t(0x8000 | ((more[i] - 1) << 8) | 3));
        b.setU16(r + RamPara::CROP_X, uint16_t(100 * i));
        b.setU16(r + RamPara::CROP_W, 32767);
        b.setU16(r + RamPara::CROP_H, 32767);
    }
    // EDID triples: the widest the summary shows, and a 30 Hz one.
    for (int i = 0; i < RamPara::INPUT_COUNT; ++i) {
        b.setU16(RamPara::edidRequest(i), 32767);
        b.setU16(RamPara::edidRequest(i) + 2, 32767);
        b.setU16(RamPara::edidRequest(i) + 4, 60);
    }
    b.setU16(RamPara::edidRequest(5), 3840);
    b.setU16(RamPara::edidRequest(5) + 2, 2160);
    b.setU16(RamPara::edidRequest(5) + 4, 30);
    window(0, 1, 2, 0);
    window(1, 1, 0x8000, 2);
    window(2, 1, 4, 0);
    window(3, 1, 5, 1);
    window(4, 1, 6, 0);  // on, with a source code that names no input
    window(5, 0, 0, 0);
    b.setU8(RamPara::window(0) + RamPara::WIN_AUDIO, 0x80);
    b.setU16(RamPara::CURRENT_MODE, 3);
    for (int s = 0; s < 16; ++s)
        para->user_mode[s].setMarker((s == 0 || s == 2 || s == 5 || s == 9) ? RamPara::MARKER_BYTE : RamPara::EMPTY_BYTE);
    para->ram_para_shadow = para->ram_para;
}

// Slot `slot` holds the live block's image with its captions on, and its
// caption file a caption of five lines.
void showCaptionedMode(ZuvRamPara *para, int slot)
{
    USER_MODE_SLOT &s = para->user_mode[slot];
    s.setMarker(RamPara::MARKER_BYTE);
    std::memcpy(s.image(), para->ram_para.bytes + RamPara::MODE_IMAGE_START, RamPara::MODE_IMAGE_SIZE);
    RamPara::setU16(s.image(), RamPara::OSD_ENABLE - RamPara::MODE_IMAGE_START, 1);
    const QString path = platform::Paths::map(QString::fromStdString(ZuvRamPara::captionFilePath(slot)));
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"name":"m","osdcount":1,"oactcount":1,"menu":[{"type":0,"status":"on",)"
                R"("pos":{"x":65535,"y":1080,"w":1920,"h":128,"layer":"top"},"act":{"effect":5,"speed":10,"staytime":5},)"
                R"("backpara":{"enable":"on","color":"0x202040"},"fontpara":{"startx":100,"starty":200,"fontw":32,)"
                R"("fonth":32,"wordspace":10,"verticalspace":20,"color":"0xFFEE00"},)"
                R"("texts":["Welcome to the evening show\nSecond line\nThird line\nFourth\nFifth"]}]})");
}

// Every text of `screen` fits its box; prints those that do not.
bool textsFit(QWidget *screen, const QString &name)
{
    bool ok = true;
    for (const ClippedText &c : clippedTexts(screen)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), describe(c).c_str());
        ok = false;
    }
    return ok;
}

bool save(const QImage &img, const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The main window with `over` drawn at its place on the screen.
QImage composed(QWidget *base, QWidget *over)
{
    QImage img = base->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (over) {
        QPainter p(&img);
        p.drawImage(over->geometry().topLeft(), over->grab().toImage());
    }
    return img;
}

// Saves `page` (with `over` on it) and checks its texts.
bool shot(QWidget *page, QWidget *over, const QString &dir, const QString &name)
{
    bool ok = save(composed(page, over), dir, name);
    ok &= textsFit(page, name);
    if (over)
        ok &= textsFit(over, name);
    return ok;
}

template <typename T>
T *named(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(K48_RENDER_DIR);
    QDir().mkpath(out);
    QTemporaryDir scratch;
    platform::Paths::setRoot(scratch.path().toStdString());
    g_debugSwitch = 0;
    QFile alias(platform::Paths::map(QStringLiteral("/data/configs/alias.json")));
    if (alias.open(QIODevice::WriteOnly))
        alias.write(R"({"namelist":{"source":[{"id":5,"valid":"on","name":"Camera 4K stage left"}],)"
                    R"("crop":[{"id":0,"valid":"on","name":"Left half of the stage camera picture"}],)"
                    R"("win":[{"id":1,"valid":"on","name":"Main stage backdrop"}]}})");
    alias.close();

    ZuvRamPara *para = new ZuvRamPara();
    ZuvRamPara::p_zuvrampara_config = para;
    sampleBlock(para);
    g_str_ip = QStringLiteral("255.255.255.255");
    g_lcd_lang_valid = 0x1F;
    PageFrame::setNonBlocking(true);

    MainWindow *w = new MainWindow();
    g_mainwindow = w;
    w->setGeometry(0, 0, 800, 480);
    w->show();

    const char *const tags[5] = {"zh", "en", "ru", "vn", "tw"};
    bool ok = true;
    for (int lang = 0; lang < 5; ++lang) {
        g_language = lang;
        const QString tag = QString::fromLatin1(tags[lang]);
        w->language_changed();

        LockWindow home;
        home.setGeometry(0, 0, 800, 480);
        home.show();
        ok &= save(composed(&home, nullptr), out, tag + QStringLiteral("_home"));
        ok &= textsFit(&home, tag + QStringLiteral("_home"));
        home.hide();

        w->on_tools_clicked();  // show the tool strip
        ok &= save(composed(w, nullptr), out, tag + QStringLiteral("_menu"));
        ok &= textsFit(w, tag + QStringLiteral("_menu"));

        w->on_toolButton4_clicked();
        ok &= save(composed(w, nullptr), out, tag + QStringLiteral("_usermode"));
        ok &= textsFit(w, tag + QStringLiteral("_usermode"));
        w->on_toolButton3_clicked();
        ok &= save(composed(w, nullptr), out, tag + QStringLiteral("_usermode_load"));
        ok &= textsFit(w, tag + QStringLiteral("_usermode_load"));
        w->on_toolButton3_clicked();

        g_numberkeyboard->label_show(GuiLanguage::text("宽", "W", "Ш", "Rộng", "寬"), QStringLiteral("1920"));
        g_numberkeyboard->setGeometry(420, 0, 380, 480);
        g_numberkeyboard->show();
        ok &= save(composed(w, g_numberkeyboard), out, tag + QStringLiteral("_keypad"));
        ok &= textsFit(g_numberkeyboard, tag + QStringLiteral("_keypad"));
        g_numberkeyboard->hide();

        // The notice's dialog holds the content; draw it where it stands.
        for (int kind : {3, 4, 5}) {
            const QString name = tag + QStringLiteral("_notice") + (kind == 3 ? QString() : QString::number(kind));
            QTimer::singleShot(0, [&] {
                if (kind == 3)
                    ok &= save(composed(w, g_tip), out, name);
                ok &= textsFit(g_tip, name);
                g_tip->hide();
                g_tip_flag = 0;
            });
            g_tip->tip_create(kind);
        }

        w->on_tools_clicked();  // hide the strip again

        // The settings menu and its access-code prompt.
        g_page_focus = 1;
        Option *option = PageFrame::open(g_option, PageId::MainWindow);
        ok &= shot(option, nullptr, out, tag + QStringLiteral("_option"));
        g_imagelayoutpassword = QStringLiteral("Yes");
        option->on_image_layout_clicked();
        for (const char *key : {"Button4", "Button1", "Button7"})
            named<QPushButton>(option->keypad(), key)->click();
        ok &= shot(option, option->keypad(), out, tag + QStringLiteral("_option_code"));
        option->keypad()->hide();

        // The source choice with window 2 selected: it shows a crop of HDMI2.
        InputChoose *sources = PageFrame::open(g_inputchoose, PageId::MainWindow);
        named<QPushButton>(named<QWidget>(sources, "menu_frame"), "1")->click();
        ok &= shot(sources, nullptr, out, tag + QStringLiteral("_sources"));
        sources->zuv_Button_menu_clicked();
        ok &= shot(sources, nullptr, out, tag + QStringLiteral("_sources_menu"));

        // The crop page on HDMI2 (its list, the form of a crop, a new crop).
        InputCut *crops = PageFrame::open(g_inputcut, PageId::InputChoose);
        named<QPushButton>(crops, "1")->click();
        ok &= shot(crops, nullptr, out, tag + QStringLiteral("_crops"));
        named<QPushButton>(named<QWidget>(crops, "frame_source"), "1")->click();
        ok &= shot(crops, nullptr, out, tag + QStringLiteral("_crop_form"));
        crops->zuv_button_cancel_clicked();
        crops->zuv_button_add_clicked();
        ok &= shot(crops, nullptr, out, tag + QStringLiteral("_crop_add"));
        crops->on_Button_back_clicked();

        // The custom EDID page, then its edit box for HDMI4.
        EDIDset *edid = PageFrame::open(g_edidset, PageId::InputChoose);
        ok &= shot(edid, nullptr, out, tag + QStringLiteral("_edid"));
        named<QPushButton>(edid, "3")->click();
        named<QPushButton>(edid, "source_button")->click();
        ok &= shot(edid, nullptr, out, tag + QStringLiteral("_edid_form"));
        edid->on_Button_back_clicked();
        sources->on_Button_back_clicked();

        // The source choice while window 1's source is input code 7: its tile
        // names nothing, no input is chosen and no list is shown.
        {
            RAM_PARA_BLOCK &b = para->ram_para;
            const size_t at = RamPara::window(0) + RamPara::WIN_SOURCE;
            const uint16_t kept = b.u16(at);
            b.setU16(at, 7);
            InputChoose *none = PageFrame::open(g_inputchoose, PageId::MainWindow);
            ok &= shot(none, nullptr, out, tag + QStringLiteral("_sources_none"));
            none->on_Button_back_clicked();
            b.setU16(at, kept);
        }

        // The communication page: serial tab, network tab, keypad on a mask octet.
        LinkOption *link = PageFrame::open(g_linkoption, PageId::Option);
        ok &= shot(link, nullptr, out, tag + QStringLiteral("_link"));
        link->on_Button_wlan_clicked();
        ok &= shot(link, nullptr, out, tag + QStringLiteral("_link_net"));
        emit named<My_lineEdit>(link, "lineEditMask3")->send_show(QString());
        ok &= shot(link, g_numberkeyboard, out, tag + QStringLiteral("_link_keypad"));
        g_numberkeyboard->hide();
        link->on_Button_net_cancel_clicked();
        ok &= shot(link, nullptr, out, tag + QStringLiteral("_link_cancel"));
        // The USB tab with three packages on the stick, after an upgrade's report.
        for (const char *name : {"K48_app_2026_03.ZUV", "K48_fpga_bitstreams.ZUVZK", "K48_old.ZUV"}) {
            const QString path = platform::Paths::map(QStringLiteral("/mnt/usb1/ZUV-K36/") + QString::fromLatin1(name));
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
        g_usb_grade_path.set(QStringLiteral("ZUV-K36"));
        link->on_Button_usb_clicked();
        link->syncUpdate(104);
        ok &= shot(link, nullptr, out, tag + QStringLiteral("_link_usb"));
        link->on_Button_back_clicked();

        // The advanced settings: LCD display, then the languages with some fonts missing.
        para->ram_reg[43] = 0x57;
        AdvancedOption *advanced = PageFrame::open(g_advancedoption, PageId::Option);
        ok &= shot(advanced, nullptr, out, tag + QStringLiteral("_advanced"));
        advanced->on_Button_factory_clicked();
        ok &= shot(advanced, nullptr, out, tag + QStringLiteral("_advanced_languages"));
        advanced->on_Button_other_clicked();
        ok &= shot(advanced, nullptr, out, tag + QStringLiteral("_advanced_other"));
        advanced->on_Button_factory_clicked();
        advanced->on_Button_reset_clicked();
        named<QPushButton>(advanced, "Button_reset2")->setStyleSheet(
            QStringLiteral("background-color:#4777FF;color:#FFFFFF;border:1px solid rgb(255, 255, 255);"));
        ok &= shot(advanced, nullptr, out, tag + QStringLiteral("_advanced_resets"));
        ConfigEngine::pInstance();  // its start-up empties the log
        factoryage_log.clear();
        for (int i = 0; i < 17; ++i)
            factoryage_log << QStringLiteral("12-13 %1:%2 %3 %4 255 %5 %6 255")
                                  .arg(10 + i / 6)
                                  .arg(i * 7 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i * 3 % 256)
                                  .arg(i == 4 ? 15 : 31)
                                  .arg(i * 3 % 256)
                                  .arg(i == 9 ? 0 : 31);
        factoryage_log << QStringLiteral("12-13 broken");
        advanced->confirmString(QStringLiteral("6093"));
        ok &= shot(advanced, nullptr, out, tag + QStringLiteral("_advanced_aging"));
        factoryage_log.clear();
        advanced->on_Button_timeplan_clicked();  // its button is hidden: only the slot reaches it
        advanced->on_Button_switch_clicked();
        ok &= shot(advanced, nullptr, out, tag + QStringLiteral("_advanced_plan"));
        advanced->on_Button_back_clicked();
        // The self-recovery sub-page with the cards a check found (one beyond its net's count).
        {
            fpga_manage engine;
            const QString file = platform::Paths::map(QStringLiteral("/data/rcvrecovery/hall.rcvp"));
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
            f.close();
            for (uint8_t card = 0; card < 6; ++card)
                engine.recovery_record().add(0, 11, 11, card, 5);
            AdvancedOption *recovery = PageFrame::open(g_advancedoption, PageId::Option);
            recovery->on_Button_rcv_recovery_clicked();
            ok &= shot(recovery, nullptr, out, tag + QStringLiteral("_advanced_recovery"));
            recovery->on_Button_back_clicked();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The test chart with the colour bar chosen.
        test_chart *chart = PageFrame::open(g_test_chart, PageId::Option);
        named<QPushButton>(named<QWidget>(chart, "frame"), "5")->click();
        ok &= shot(chart, nullptr, out, tag + QStringLiteral("_test_chart"));
        chart->on_Button_back_clicked();

        // The picture quality page, then its colour-temperature tab.
        ImageQuality *quality = PageFrame::open(g_imagequality, PageId::Option);
        ok &= shot(quality, nullptr, out, tag + QStringLiteral("_quality"));
        quality->on_Button_temperature_clicked();
        ok &= shot(quality, nullptr, out, tag + QStringLiteral("_quality_temperature"));
        quality->on_Button_back_clicked();

        // The window layout: window 2 at the widest values, the splice entry
        // of point-to-point; the keypad on its width; window 5, which is off.
        {
            RAM_PARA_BLOCK &b = para->ram_para;
            const RAM_PARA_BLOCK kept = b;
            const size_t r = RamPara::window(1);
            for (size_t f : {RamPara::WIN_X, RamPara::WIN_Y, RamPara::WIN_W, RamPara::WIN_H})
                b.setU16(r + f, 65535);
            b.setU16(r + RamPara::WIN_FLAGS, 0x0100);
            b.setU16(r + RamPara::WIN_DBD_MODE, 8);
            b.setU16(r + RamPara::WIN_MIRROR, 2);
            ImageLayout *layout = PageFrame::open(g_imagelayout, PageId::Option);
            named<QPushButton>(named<QWidget>(layout, "image_frame"), "1")->click();
            ok &= shot(layout, nullptr, out, tag + QStringLiteral("_layout"));
            emit named<My_lineEdit>(layout, "lineEdit_W")->send_show(QString());
            ok &= shot(layout, g_numberkeyboard, out, tag + QStringLiteral("_layout_keypad"));
            g_numberkeyboard->hide();
            named<QPushButton>(named<QWidget>(layout, "image_frame"), "4")->click();
            ok &= shot(layout, nullptr, out, tag + QStringLiteral("_layout_off"));
            layout->on_Button_back_clicked();
            b = kept;
        }

        // The output set-up with a horizontal splice, then its port areas.
        OutputSet *output = PageFrame::open(g_outputset, PageId::Option);
        named<QComboBox>(output, "comboBox")->setCurrentIndex(0);
        output->on_comboBox_activated(0);
        ok &= shot(output, nullptr, out, tag + QStringLiteral("_output"));
        output->on_Button_lanset_clicked();
        output->on_Button_wlan2_clicked();
        ok &= shot(output, nullptr, out, tag + QStringLiteral("_output_ports"));
        output->on_Button_back_clicked();

        // Smart mapping: the wizard's three steps and the pattern picker, the
        // load's port choice and file list, curing, the mapping switch.
        for (const char *name : {"/data/smartmapping/Hall A cabinet scan.jxfile", "/data/smartmapping/b.jxfile",
                                 "/mnt/usb1/stage_left_2026.jxfile"}) {
            const QString path = platform::Paths::map(QString::fromUtf8(name));
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
        SmartMapping *mapping = PageFrame::open(g_smartmapping, PageId::Option);
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping"));
        mapping->on_Button_next_clicked();
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping_port"));
        mapping->on_Button_next_2_clicked();
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping_layout"));
        mapping->on_Button_route_clicked();
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping_patterns"));
        mapping->on_Button_cancel_clicked();
        mapping->on_Button_loadscan_clicked();
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping_load_port"));
        mapping->on_Button_next_5_clicked();
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping_files"));
        mapping->on_Button_paraweld_clicked();
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping_curing"));
        mapping->on_Button_mapping_clicked();
        ok &= shot(mapping, nullptr, out, tag + QStringLiteral("_mapping_switch"));
        mapping->on_Button_back_clicked();
        option->on_Button_back_clicked();

        // The user-mode page on the current mode (slot 3, captions on), then an empty slot.
        showCaptionedMode(para, 2);
        CustomMode *modes = PageFrame::open(g_custommode, PageId::MainWindow);
        ok &= shot(modes, nullptr, out, tag + QStringLiteral("_modes"));
        named<QPushButton>(modes, "1")->click();
        ok &= shot(modes, nullptr, out, tag + QStringLiteral("_modes_empty"));
        modes->on_Button_back_clicked();

        // The machine state: ports 1, 2 and 14 linked, FPGA versions set.
        {
            fpga_manage engine;
            for (int f = 0; f < 2; ++f) {
                fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 80, 3);
                const uint8_t version[4] = {0x03, 0x18, 0x06, 0x25};
                for (int r = 0; r < 4; ++r)
                    fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 28 + r, version[r]);
            }
            fpga_manage::p_fpga_manage->bus().mirrors().setReg(0, 128, 0x03);
            fpga_manage::p_fpga_manage->bus().mirrors().setReg(1, 128, 0x02);
            g_str_barcode.set(QStringLiteral("ABC123456789"));
            MachineState *state = PageFrame::open(g_machinestate, PageId::MainWindow);
            ok &= shot(state, nullptr, out, tag + QStringLiteral("_machine_state"));
            state->on_Button_back_clicked();
        }
        // The two dialogs nothing opens (their texts are the same in every language).
        if (lang == 0) {
            About about;
            about.show();
            ok &= shot(&about, nullptr, out, QStringLiteral("about"));
            Dialog dialog;
            dialog.show();
            ok &= shot(&dialog, nullptr, out, QStringLiteral("dialog"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return ok ? 0 : 1;
}
