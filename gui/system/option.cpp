/*
 * Builds the settings menu page and routes its buttons. language_changed sets the title and the
 * eight menu pictures for the current language variant, and the constructor runs it once after the
 * form is set up. Each button slot opens its page through PageFrame, passing PageId::Option. The
 * window-layout button first reads the stored password setting; when that does not allow opening,
 * it runs the page's own keypad, whose OK arrives in confirmString. Hiding the page also hides
 * that keypad.
 */
#include "gui/system/option.h"

#include "core/access_code.h"
#include "core/global.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/mapping/smartmapping.h"
#include "gui/mapping/test_chart.h"
#include "gui/numberkeyboard.h"
#include "gui/page_frame.h"
#include "gui/picture/imagelayout.h"
#include "gui/picture/imagequality.h"
#include "gui/picture/inputcut.h"
#include "gui/setup/linkoption.h"
#include "gui/setup/outputset.h"
#include "gui/system/advancedoption.h"
#include "platform/paths.h"
#include "ui_option.h"

#include <QDir>
#include <QFileInfo>

Option *g_option = nullptr;

namespace {

// A menu button's picture: its base name and icon size by language variant
// (zh, en, ru, vn, tw); the English picture of the advanced settings has a
// name of its own.
struct MenuImage {
    const char *name;
    // GuiLanguage::variant() indexes this array directly, so a variant must fall in 0..4. For most
    // buttons the English entry is the wider one, for example 156x98 against 112x98.
    QSize size[5];
};

const MenuImage kOutputSet = {"output_set", {{112, 98}, {156, 98}, {112, 98}, {112, 98}, {112, 98}}};
const MenuImage kInputCut = {"input_cut", {{112, 98}, {156, 98}, {112, 98}, {112, 98}, {112, 98}}};
const MenuImage kImageLayout = {"image_layout", {{112, 98}, {156, 98}, {112, 98}, {112, 98}, {112, 98}}};
const MenuImage kLinkSet = {"link_set", {{112, 98}, {156, 96}, {112, 98}, {112, 98}, {112, 98}}};
const MenuImage kImageQuality = {"image_quality", {{112, 98}, {156, 98}, {112, 98}, {112, 98}, {112, 98}}};
const MenuImage kTestChart = {"test_chart", {{84, 98}, {140, 98}, {112, 98}, {156, 98}, {84, 98}}};
const MenuImage kSmartMapping = {"smart_mapping", {{112, 98}, {137, 98}, {112, 98}, {156, 98}, {112, 98}}};
const MenuImage kAdvance = {"AdvanceButton", {{112, 98}, {210, 96}, {112, 98}, {112, 98}, {112, 98}}};

void setMenuImage(QAbstractButton *button, const MenuImage &image)
{
    const int v = GuiLanguage::variant();
    QString path = GuiLanguage::png(QString::fromLatin1(image.name), true);
    // The test compares the table's address, so only kAdvance itself takes the separate English
    // picture, not another entry that happens to share its name.
    if (&image == &kAdvance && v == GuiLanguage::English)
        path = GuiLanguage::png(QStringLiteral("en_advance_option"));
    GuiLanguage::setIcon(button, path, image.size[v]);
}

} // namespace

Option::Option(QWidget *parent) : Page(PageId::Option, g_option, this, parent), ui(new Ui::Option)
{
    ui->setupUi(this);
    GuiLanguage::setIcon(ui->Button_back, GuiLanguage::png(QStringLiteral("back")), QSize(32, 32));
    ui->label_title->setTextFormat(Qt::PlainText);
    // This has to run after setupUi because it writes to the form's widgets. The keypad is not
    // built yet, and language_changed never touches it.
    language_changed();
    // The access-code prompt has a keypad of its own, over the right part
    // of the screen; its OK answers this page only.
    m_keypad = new NumberKeyboard(this);
    m_keypad->setObjectName(QStringLiteral("option_keypad"));
    m_keypad->setWindowFlags(m_keypad->windowFlags() | Qt::FramelessWindowHint);
    // These are fixed screen coordinates: a strip 380 pixels wide, starting at x 420, with the
    // full 480 height.
    m_keypad->setGeometry(420, 0, 380, 480);
}

Option::~Option() { delete ui; }

void Option::hideEvent(QHideEvent *event)
{
    if (m_keypad)
        m_keypad->hide();
    Page::hideEvent(event);
}

void Option::language_changed()
{
    ui->label_title->setText(GuiLanguage::text("设置", "Setting", "Настройки", "Cài đặt", "設置"));
    setMenuImage(ui->output_set, kOutputSet);
    setMenuImage(ui->input_cut, kInputCut);
    setMenuImage(ui->image_layout, kImageLayout);
    setMenuImage(ui->link_set, kLinkSet);
    setMenuImage(ui->image_quality, kImageQuality);
    setMenuImage(ui->test_chart, kTestChart);
    setMenuImage(ui->smart_mapping, kSmartMapping);
    setMenuImage(ui->AdvanceButton, kAdvance);
    ui->smart_mapping->setStyleSheet(QStringLiteral("background-color: rgb(33, 36, 53)"));
}

// setupUi connects these slots to the form by name, so each on_<name>_clicked must match a
// button's object name in the form.
void Option::on_output_set_clicked() { PageFrame::open(g_outputset, PageId::Option); }
void Option::on_input_cut_clicked() { PageFrame::open(g_inputcut, PageId::Option); }
void Option::on_link_set_clicked() { PageFrame::open(g_linkoption, PageId::Option); }
void Option::on_image_quality_clicked() { PageFrame::open(g_imagequality, PageId::Option); }
void Option::on_AdvanceButton_clicked() { PageFrame::open(g_advancedoption, PageId::Option); }
void Option::on_test_chart_clicked() { PageFrame::open(g_test_chart, PageId::Option); }
void Option::on_smart_mapping_clicked() { PageFrame::open(g_smartmapping, PageId::Option); }

void Option::openImageLayout() { PageFrame::open(g_imagelayout, PageId::Option); }

void Option::on_image_layout_clicked()
{
    // Only the exact "No" opens the page without a prompt.
    if (g_imagelayoutpassword.get() == QLatin1String("No")) {
        openImageLayout();
        return;
    }
    // Russian gets its own title, and every other variant shows "key".
    const QString title = GuiLanguage::variant() == GuiLanguage::Russian ? QStringLiteral("Пароль") : QStringLiteral("key");
    m_keypad->label_show_masked(title, this);
    // This slot returns without opening anything. The code is checked later, in confirmString,
    // when the keypad's OK fires.
    PageFrame::run(m_keypad);
}

// Each attempt builds an AccessCode for the ImageLayoutCode item. Nothing about the attempt is
// kept on this page.
void Option::confirmString(QString text)
{
    // A wrong code opens nothing and says nothing.
    if (AccessCode(ConfigItem::ImageLayoutCode).check(text))
        openImageLayout();
}

int Option::get_file_list_usbpath()
{
    // A directory that does not exist lists nothing, so the count is 0.
    const QDir dir(platform::Paths::map(QStringLiteral("/mnt/usb1/")));
    int n = 0;
    // suffix() is the text after the last dot, so "a.b.jxfile" counts and "a.jxfile.bak" does not.
    // Only plain files are counted: no links and no subfolders.
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::NoSymLinks))
        n += f.suffix() == QLatin1String("jxfile") ? 1 : 0;
    return n;
}
