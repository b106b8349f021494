/*
 * Builds the test-chart page, which shows eight thumbnails with captions, a flat button over each
 * thumbnail and a close button. Each flat button is tied to one pattern by its index, and a single
 * click slot works out which thumbnail was touched. That slot moves the highlight border from the
 * previous thumbnail to the touched one and writes the pattern's index + 1 through GuiHandoff.
 * Close removes the highlight and writes 0. pattern_sel is the only selection state, and kNone
 * means no thumbnail is highlighted.
 */
#include "gui/mapping/test_chart.h"

#include "core/debug_switch.h"
#include "core/ram_para_block.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/page_frame.h"
#include "gui/page_widgets.h"
#include "gui/text_fit.h"
#include "platform/line_log.h"

#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <cstdio>

test_chart *g_test_chart = nullptr;

const char *const test_chart::kPlainStyle = "border:1px solid rgb(255, 255, 255);";
const char *const test_chart::kHighlightStyle = "border:5px solid rgb(255,171,84);";

namespace {

// Object names for a thumbnail and its caption, the caption's geometry, and the caption texts in
// Chinese, English and traditional Chinese.
struct Pattern {
    const char *thumbnail;
    const char *caption;
    QRect captionRect;
    const char *zh, *en, *tw;
};
// In button order: index i shows pattern value i + 1.
const Pattern kPattern[test_chart::kPatterns] = {
    {"label_test1", "label_red", {21, 130, 88, 28}, "红色", "Red", "紅色"},
    {"label_test2", "label_green", {161, 130, 88, 28}, "绿色", "Green", "綠色"},
    {"label_test3", "label_blue", {301, 130, 88, 28}, "蓝色", "Blue", "藍色"},
    {"label_test4", "label_white", {441, 130, 88, 28}, "白色", "White", "白色"},
    {"label_test5", "label_black", {21, 290, 88, 28}, "黑色", "Black", "黑色"},
    {"label_test6", "label_colour", {161, 290, 88, 28}, "色带", "Colour bar", "色帶"},
    {"label_test7", "label_hline", {290, 290, 110, 28}, "横线", "Horizontal line", "橫線"},
    {"label_test8", "label_wline", {420, 290, 130, 28}, "竖线", "Vertical line", "豎線"},
};

// Lays the patterns out four to a row, with i & 3 as the column and i >> 2 as the row. For
// example, i = 5 is column 1, row 1, so the thumbnail is at (155, 180) and its button at (180,
// 180), 25 px further right.
QRect thumbnailRect(int i) { return QRect(15 + 140 * (i & 3), 20 + 160 * (i >> 2), 100, 100); }
QRect buttonRect(int i) { return QRect(40 + 140 * (i & 3), 20 + 160 * (i >> 2), 100, 100); }

}  // namespace

test_chart::test_chart(QWidget *parent) : Page(PageId::test_chart, g_test_chart, this, parent)
{
    PageFrame::setup(this, QStringLiteral("test_chart"));
    QLabel *title = findChild<QLabel *>(QStringLiteral("label_title"));
    title->setGeometry(155, 15, 500, 42);
    title->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);font: 18pt"));

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(171, 69, 580, 400);
    m_frame->setStyleSheet(QStringLiteral("#frame{border:0px solid rgb(133, 129, 153);}"));
    for (int i = 0; i < kPatterns; ++i) {
        m_thumbnail[i] = new QLabel(m_frame);
        m_thumbnail[i]->setObjectName(QString::fromLatin1(kPattern[i].thumbnail));
        m_thumbnail[i]->setGeometry(thumbnailRect(i));
        m_thumbnail[i]->setScaledContents(true);
        m_thumbnail[i]->setStyleSheet(QString::fromLatin1(kPlainStyle));
        m_caption[i] = new QLabel(m_frame);
        m_caption[i]->setObjectName(QString::fromLatin1(kPattern[i].caption));
        m_caption[i]->setGeometry(kPattern[i].captionRect);
        m_caption[i]->setAlignment(Qt::AlignCenter);
        m_caption[i]->setTextFormat(Qt::PlainText);
        m_caption[i]->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);font: 12pt"));
    }
    m_close = new QPushButton(m_frame);
    m_close->setObjectName(QStringLiteral("Button_closetest"));
    m_close->setGeometry(385, 330, 180, 60);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(71, 119, 255);border:none;font: 14pt"));
    // Connects on_Button_closetest_clicked to m_close through the object name "Button_closetest",
    // so that name must be set before this call. The flat buttons are made later and connected
    // explicitly.
    QMetaObject::connectSlotsByName(this);

    // language_changed must run last because it writes into m_caption and m_close, which exist
    // only after the loop above.
    testimage_button_init();
    para_init();
    language_changed();
}

void test_chart::testimage_button_init()
{
    for (int i = 0; i < kPatterns; ++i) {
        // The click slot reads the pattern index back from the sender's object name, so the text
        // passed here must be the decimal index. The buttons are created after the labels, so they
        // sit on top of them.
        QPushButton *b = PageWidgets::flatButton(m_frame, QString::number(i), buttonRect(i));
        connect(b, &QPushButton::clicked, this, &test_chart::zuv_image_button_clicked);
    }
}

void test_chart::para_init()
{
    // Thumbnail i shows the image img_test(i + 1), matching the pattern value written for that
    // index.
    for (int i = 0; i < kPatterns; ++i)
        GuiLanguage::setPixmap(m_thumbnail[i], GuiLanguage::png(QStringLiteral("img_test%1").arg(i + 1)));
}

void test_chart::setThumbnailStyle(int i, const char *style)
{
    // The range check turns kNone (or any index of 8 or more) into a no-op, so the first selection
    // has no earlier highlight to clear.
    if (i >= 0 && i < kPatterns)
        m_thumbnail[i]->setStyleSheet(QString::fromLatin1(style));
}

void test_chart::writePattern(uint8_t value)
{
    GuiHandoff::write(GuiHandoff::Fields().u8(RamPara::TEST_PATTERN, value));
}

void test_chart::zuv_image_button_clicked()
{
    bool ok = false;
    // A null sender gives -1, and a name that is not a number leaves ok false, so both cases are
    // ignored.
    const int i = sender() ? sender()->objectName().toInt(&ok) : -1;
    if (!ok || i < 0 || i >= kPatterns)
        return;
    if (debugOn())
        platform::LineLog::print("\n\n index = %d \n\n", i);
    // For example, with blue selected (pattern_sel 2), touching white (i = 3) clears blue,
    // highlights white and writes 4.
    if (pattern_sel != i) {
        setThumbnailStyle(pattern_sel, kPlainStyle);
        pattern_sel = uint8_t(i);
        setThumbnailStyle(i, kHighlightStyle);
    }
    // Written again also when the pattern was already chosen.
    writePattern(uint8_t(i + 1));
}

void test_chart::on_Button_closetest_clicked()
{
    // When nothing is selected this is a no-op, but 0 is still written.
    setThumbnailStyle(pattern_sel, kPlainStyle);
    pattern_sel = kNone;
    writePattern(0);
}

void test_chart::language_changed()
{
    TextFit::setText(findChild<QLabel *>(QStringLiteral("label_title")),
                     GuiLanguage::text("测试图", "Test pattern", "Тестовый\nобразец", "Biểu đồ\nkiểm tra", "測試圖"));
    const int v = GuiLanguage::variant();
    for (int i = 0; i < kPatterns; ++i) {
        const Pattern &p = kPattern[i];
        QString caption;
        // Russian and Vietnamese get numbered captions. For the other languages, English fills the
        // Russian and Vietnamese slots of text(), which are never used here.
        if (v == GuiLanguage::Russian)
            caption = QString::fromUtf8("Тест %1").arg(i + 1);
        else if (v == GuiLanguage::Vietnamese)
            caption = QString::fromUtf8("Kiểm tra %1").arg(i + 1);
        else
            caption = GuiLanguage::text(p.zh, p.en, p.en, p.en, p.tw);
        TextFit::setText(m_caption[i], caption);
    }
    TextFit::setText(m_close, GuiLanguage::text("关闭测试图", "Close", "Закрыть", "Đóng", "關閉測試圖"));
}
