/*
 * A two-tab page of picture settings. Brightness, sharpness, contrast and saturation sit on one
 * tab; the red, green and blue gains and a colour-temperature type sit on the other. Each number
 * has a slider, a value label and + and - buttons. Loading reads the hand-off's view into the
 * widgets with signals blocked, so it writes nothing. A slider release, a step or a combo choice
 * writes one 16-bit word through GuiHandoff::write, and Reset writes the whole picture range from
 * the defaults table. The kInfo table both builds the rows and maps each control to its field and
 * maximum.
 */
#include "gui/picture/imagequality.h"

#include "core/ram_para_block.h"
#include "core/ram_para_defaults.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/text_fit.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <cstring>

ImageQuality *g_imagequality = nullptr;

namespace {

// selectTab swaps these two sheets, so exactly one tab is drawn blue.
const char kSelectedTab[] = "background-color:#4777FF;color:#FFFFFF";
const char kOtherTab[] = "background-color:#10101C;color:#FFFFFF";
const char kQualityBoxed[] = "border:1px solid rgb(255, 255, 255);\ncolor: rgb(255, 255, 255);";
const char kSlider[] =
    "QSlider::groove:horizontal{height:4px;background:rgb(204, 204, 204);}"
    "QSlider::sub-page:horizontal{height:4px;background:rgb(71, 119, 255);}"
    "QSlider::handle:horizontal{background:rgb(255, 255, 255);width:32px;margin:-14px 0;border-radius:16px;}";

// The picture fields lie together: brightness to blue gain.
constexpr size_t kFirst = RamPara::BRIGHTNESS;
// Counts from the first byte of brightness to the last byte of the two-byte blue gain word. For
// example, with brightness at byte 10 and blue gain at byte 22, this is 22 + 2 - 10 = 14 bytes,
// bytes 10 through 23. syncUpdate compares this range and Reset writes it.
constexpr size_t kLength = RamPara::GAIN_B + 2 - RamPara::BRIGHTNESS;

// One row per control. field is the block offset of its 16-bit word, max is both the slider's top
// and the step clamp's limit, temperatureTab picks the stack page and y is the row's top on that
// page.
struct ControlInfo {
    const char *key;  // object names: horizontalSlider_<key>, label_<key>, Button_<key>_add/_reduce
    const char *nameLabel;
    size_t field;
    uint16_t max;
    bool temperatureTab;
    int y;
};
// Indexed by Control, so its order must follow the enum: field(), maximum() and language_changed
// all index it by the enum's values.
const ControlInfo kInfo[ImageQuality::kControls] = {
    {"bright", "label_name_bright", RamPara::BRIGHTNESS, 100, false, 40},
    {"sharpness", "label_name_sharp", RamPara::SHARPNESS, 100, false, 110},
    {"contrast", "label_name_contrast", RamPara::CONTRAST, 100, false, 180},
    {"saturation", "label_name_saturation", RamPara::SATURATION, 100, false, 250},
    {"red", "label_name_red", RamPara::GAIN_R, 128, true, 110},
    {"green", "label_name_green", RamPara::GAIN_G, 128, true, 180},
    {"blue", "label_name_blue", RamPara::GAIN_B, 128, true, 250},
};

// Plain text keeps stored numbers and names from being read as rich text.
QLabel *qualityLabel(QWidget *parent, const QString &name, const QRect &r, Qt::Alignment align)
{
    QLabel *l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setAlignment(align);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    return l;
}

// Auto-repeat makes a held button emit clicked again and again, so each repeat steps by one and
// writes the field.
QPushButton *qualityStepButton(QWidget *parent, const QString &name, int x, int y, const char *text)
{
    QPushButton *b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(name);
    b->setGeometry(x, y, 44, 44);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    b->setStyleSheet(QString::fromLatin1(kQualityBoxed) + QStringLiteral("font: 30pt;"));
    return b;
}

}  // namespace

// field and maximum read the control's kInfo row; c must lie in 0..kControls-1.
size_t ImageQuality::field(Control c) { return kInfo[c].field; }

uint16_t ImageQuality::maximum(Control c) { return kInfo[c].max; }

// All children are built before connectSlotsByName. It binds the on_Button_quality,
// on_Button_temperature, on_comboBox and on_Button_reset slots by object name, so those names must
// stay as set here. Only then is the first tab chosen, the texts set and the values loaded.
ImageQuality::ImageQuality(QWidget *parent) : Page(PageId::ImageQuality, g_imagequality, this, parent)
{
    PageFrame::setup(this, QStringLiteral("ImageQuality"));
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setGeometry(307, 15, 186, 42);
    title->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);font: 18pt"));

    // The tabs are flat: their own sheets name only the colours.
    QWidget *tabs = new QWidget(this);
    tabs->setGeometry(20, 78, 140, 122);
    tabs->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    auto tab = [tabs](const char *name, int y) {
        QPushButton *b = new QPushButton(tabs);
        b->setObjectName(QString::fromLatin1(name));
        // Converts page coordinates into the container's: the quality tab lands at 0 and the
        // temperature tab at 62 inside the box placed at y 78.
        b->setGeometry(0, y - 78, 140, 60);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(QFont(b->font().family(), 14));
        b->setStyleSheet(QString::fromLatin1(kOtherTab));
        return b;
    };
    m_quality = tab("Button_quality", 78);
    m_temperature = tab("Button_temperature", 140);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setGeometry(170, 68, 610, 400);
    QFont stackFont(QStringLiteral("Ubuntu"), 12);
    stackFont.setKerning(true);
    m_stack->setFont(stackFont);
    m_stack->setStyleSheet(QStringLiteral("#stackedWidget{\nborder:1px solid rgb(133, 129, 153);\n}"));
    QWidget *quality = new QWidget(m_stack);
    quality->setObjectName(QStringLiteral("page"));
    QWidget *temperature = new QWidget(m_stack);
    temperature->setObjectName(QStringLiteral("page_2"));
    m_stack->addWidget(quality);
    m_stack->addWidget(temperature);

    // Each row goes to the tab its kInfo entry names, at that entry's height.
    for (int c = 0; c < kControls; ++c)
        buildRow(Control(c), kInfo[c].temperatureTab ? temperature : quality, kInfo[c].y);

    m_reset = new QPushButton(quality);
    m_reset->setObjectName(QStringLiteral("Button_reset"));
    m_reset->setGeometry(410, 330, 180, 60);
    m_reset->setFocusPolicy(Qt::NoFocus);
    m_reset->setStyleSheet(
        QStringLiteral("border:1px solid rgb(255, 255, 255);\ncolor: rgb(255, 255, 255);\nborder-radius: 10px;font: 20pt;"));

    m_type = qualityLabel(temperature, QStringLiteral("label_type"), QRect(20, 41, 200, 28), Qt::AlignLeft | Qt::AlignVCenter);
    m_combo = new QComboBox(temperature);
    m_combo->setObjectName(QStringLiteral("comboBox"));
    m_combo->setGeometry(236, 30, 354, 50);
    m_combo->setFocusPolicy(Qt::NoFocus);
    m_combo->setView(new QListView(m_combo));
    m_combo->setStyleSheet(QStringLiteral(
        "QComboBox { color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255); }\n"
        "QComboBox QAbstractItemView::item { color: rgb(255, 255, 255); min-height: 40px; min-width: 60px; }"));

    QMetaObject::connectSlotsByName(this);
    selectTab(m_quality, 0);
    language_changed();
    para_init();
}

// Lays out name, slider, +, value and - across one row. Dragging only redraws the label, a release
// writes, and each step writes.
void ImageQuality::buildRow(Control c, QWidget *tab, int y)
{
    const QString key = QString::fromLatin1(kInfo[c].key);
    Row &r = m_row[c];
    r.name = qualityLabel(tab, QString::fromLatin1(kInfo[c].nameLabel), QRect(20, y, 140, 44), Qt::AlignLeft | Qt::AlignVCenter);
    r.slider = new QSlider(Qt::Horizontal, tab);
    r.slider->setObjectName(QStringLiteral("horizontalSlider_") + key);
    r.slider->setGeometry(170, y + 6, 240, 32);
    r.slider->setRange(0, kInfo[c].max);
    r.slider->setFocusPolicy(Qt::NoFocus);
    r.slider->setStyleSheet(QString::fromLatin1(kSlider));
    r.add = qualityStepButton(tab, QStringLiteral("Button_%1_add").arg(key), 430, y, "+");
    r.value = qualityLabel(tab, QStringLiteral("label_") + key, QRect(474, y, 72, 44), Qt::AlignCenter);
    r.value->setStyleSheet(QString::fromLatin1(kQualityBoxed));
    r.reduce = qualityStepButton(tab, QStringLiteral("Button_%1_reduce").arg(key), 546, y, "-");

    // Writing waits for sliderReleased, so a drag writes only the value it ends on.
    connect(r.slider, &QSlider::valueChanged, this, [this, c](int v) { showValue(c, v); });
    connect(r.slider, &QSlider::sliderReleased, this, [this, c] { store(c); });
    connect(r.add, &QPushButton::clicked, this, [this, c] { step(c, 1); });
    connect(r.reduce, &QPushButton::clicked, this, [this, c] { step(c, -1); });
}

void ImageQuality::showValue(Control c, int v) { m_row[c].value->setText(QString::asprintf("%d", v)); }

// Starts from the label's text, not the slider. The text is parsed (unreadable text counts as 0),
// cut to signed 16 bits and clamped. With brightness showing 100, + gives 101, which clamps to
// 100; - on 0 stays 0. The slider is not blocked here, so its valueChanged redraws the same number
// before store writes.
void ImageQuality::step(Control c, int delta)
{
    const int shown = int16_t(m_row[c].value->text().toInt());
    const int v = qBound(0, shown + delta, int(kInfo[c].max));
    showValue(c, v);
    m_row[c].slider->setValue(v);
    store(c);
}

// Writes the slider's value, not the label's text.
void ImageQuality::store(Control c)
{
    // The whole word: a stray high byte from elsewhere does not survive.
    GuiHandoff::write(GuiHandoff::Fields().u16(kInfo[c].field, uint16_t(m_row[c].slider->value())));
}

// Fields are read as signed 16-bit. The label shows the stored number as it is, while the slider
// clamps it to 0..max, so an out-of-range value appears in the text but not in the handle. Blocked
// sliders emit no valueChanged, which is why showValue is called directly; nothing is written
// back.
void ImageQuality::para_init()
{
    const RAM_PARA_BLOCK &b = GuiHandoff::view();
    int values[kControls];
    for (int c = 0; c < kControls; ++c)
        values[c] = b.i16(kInfo[c].field);
    const int type = b.i16(RamPara::COLOR_TEMP);
    for (int c = 0; c < kControls; ++c) {
        showValue(Control(c), values[c]);
        const QSignalBlocker quiet(m_row[c].slider);
        m_row[c].slider->setValue(values[c]);
    }
    // Showing the stored type is no choice of the operator's.
    const QSignalBlocker quiet(m_combo);
    // A stored type outside the box's entries leaves no entry chosen.
    m_combo->setCurrentIndex(type >= 0 && type < m_combo->count() ? type : -1);
}

// Base handling runs first. The widgets are reloaded only when the live and shadow copies differ
// somewhere from brightness to blue gain; changes elsewhere in the block leave them untouched.
void ImageQuality::syncUpdate(int event)
{
    Page::syncUpdate(event);
    const GuiHandoff::Copy &copy = GuiHandoff::copy();
    if (std::memcmp(copy.live.bytes + kFirst, copy.shadow.bytes + kFirst, kLength) != 0)
        para_init();
}

// The check skips repainting when there is no earlier tab or the same tab is chosen again.
void ImageQuality::selectTab(QPushButton *tab, int page)
{
    m_stack->setCurrentIndex(page);
    if (m_selected && m_selected != tab)
        m_selected->setStyleSheet(QString::fromLatin1(kOtherTab));
    tab->setStyleSheet(QString::fromLatin1(kSelectedTab));
    m_selected = tab;
}

void ImageQuality::on_Button_quality_clicked() { selectTab(m_quality, 0); }

void ImageQuality::on_Button_temperature_clicked() { selectTab(m_temperature, 1); }

// Ignores the empty selection (-1), indices past 3 and re-choosing the stored type. With type 2
// stored, choosing 2 writes nothing.
void ImageQuality::on_comboBox_currentIndexChanged(int index)
{
    if (index < 0 || index > 3 || index == GuiHandoff::view().i16(RamPara::COLOR_TEMP))
        return;
    GuiHandoff::write(GuiHandoff::Fields().u16(RamPara::COLOR_TEMP, uint16_t(index)));
}

// Writes every picture byte in one hand-off from the defaults table, which needs kFirst to be at
// least 766. For example, were kFirst 780, the copy would start at table byte 14 and run kLength
// bytes.
void ImageQuality::on_Button_reset_clicked()
{
    // Table byte j is the default of block byte 766 + j.
    const uint8_t *defaults = default_para_ramlist().data() + (kFirst - 766);
    GuiHandoff::write(GuiHandoff::Fields().bytes(kFirst, defaults, kLength));
}

// Labels and buttons go through TextFit's overloads: the cast picks the label one, and any other
// widget is taken as a push button. GuiLanguage::text chooses one of the five given texts. The
// combo is rebuilt last so its entries follow the language too.
void ImageQuality::language_changed()
{
    auto set = [](QWidget *w, const QString &text) {
        if (auto *l = qobject_cast<QLabel *>(w))
            TextFit::setText(l, text);
        else
            TextFit::setText(static_cast<QPushButton *>(w), text);
    };
    set(findChild<QLabel *>(QStringLiteral("label_title")),
        GuiLanguage::text("图像效果", "Image quality", "Изображение", "Chất lượng hình ảnh", "圖像效果"));
    set(m_quality, GuiLanguage::text("画质", "Quality", "Качество", "Chất lượng", "畫質"));
    set(m_temperature, GuiLanguage::text("色温", "Temperature", "Оттенок", "Độ màu", "色溫"));
    set(m_row[Bright].name, GuiLanguage::text("亮度", "Brightness", "Яркость", "Độ cao", "亮度"));
    set(m_row[Sharpness].name, GuiLanguage::text("锐度", "Sharpness", "Резкость", "Độ sắc nét", "銳度"));
    set(m_row[Contrast].name, GuiLanguage::text("对比度", "Contrast", "Контраст", "Độ tương phản", "對比度"));
    set(m_row[Saturation].name, GuiLanguage::text("饱和度", "Saturation", "Насыщенность", "Độ bão hòa", "飽和度"));
    set(m_reset, GuiLanguage::text("画质复位", "Reset", "Сбросить", "Đặt lại chất lượng hình ảnh", "畫質複位"));
    set(m_type, GuiLanguage::text("色温类型", "temperature type", "Выбор цвета", "Lựa chọn độ màu", "色溫類型"));
    set(m_row[Red].name, GuiLanguage::text("红色", "Red", "Красный", "Màu đỏ", "紅色"));
    set(m_row[Green].name, GuiLanguage::text("绿色", "Green", "Зеленый", "Màu xanh lá cây", "綠色"));
    set(m_row[Blue].name, GuiLanguage::text("蓝色", "Blue", "Синий", "Màu xanh da trời", "藍色"));
    combox_language_change();
}

void ImageQuality::combox_language_change()
{
    // Rebuilt quietly: the box passes through empty and index 0, which are
    // no choices of the operator's and write nothing.
    const QSignalBlocker quiet(m_combo);
    // The type is read before clearing so the rebuilt box can show it again. A value outside 0..3
    // leaves no entry chosen, the same rule para_init applies against the four-entry box.
    const int type = GuiHandoff::view().i16(RamPara::COLOR_TEMP);
    m_combo->clear();
    m_combo->addItem(GuiLanguage::text("自定义", "custom", "Свой", "Tùy chỉnh", "自定義"));
    m_combo->addItem(GuiLanguage::text("偏暖", "warm", "Теплый", "Màu ấm", "偏暖"));
    m_combo->addItem(GuiLanguage::text("自然", "nature", "Природный", "Tự nhiên", "自然"));
    m_combo->addItem(GuiLanguage::text("偏冷", "cool", "Холодный", "Lạnh hơn", "偏冷"));
    m_combo->setCurrentIndex(type >= 0 && type <= 3 ? type : -1);
}
