// Texts in fixed boxes: the check that finds clipped texts, and the helper that
// wraps or shrinks a text until it fits its box.
#include "gui_fixture.h"

#include "gui/text_fit.h"
#include "text_fit_check.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <initializer_list>

namespace {

// Each SetUp builds a new 600x300 top widget. When the case loops call SetUp again, the unique_ptr
// deletes the previous top together with its children, so each case counts only the widgets it
// made.
class TextFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApp();
        top = std::make_unique<QWidget>();
        top->setObjectName(QStringLiteral("top"));
        top->resize(600, 300);
        top->show();
    }
    // Labels are given the same font that advance and lineHeight measure with. Box sizes derived
    // from them therefore follow whatever the installed face actually measures.
    static QFont font(int px)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(px);
        return f;
    }
    static int advance(const QString &text, int px) { return QFontMetrics(font(px)).horizontalAdvance(text); }
    static int lineHeight(int px) { return QFontMetrics(font(px)).height(); }
    // Places a 16-pixel label at (10, 10) inside top. The optional sheet may set its own font,
    // which then overrides the widget font.
    QLabel *label(const QString &text, int w, int h, const QString &sheet = QString())
    {
        auto *l = new QLabel(top.get());
        l->setObjectName(QStringLiteral("probe"));
        l->setFont(font(16));
        l->setStyleSheet(sheet);
        l->setGeometry(10, 10, w, h);
        l->setText(text);
        l->show();
        return l;
    }
    // Shared setup for check boxes and push buttons: a 16-pixel font and a box at the top-left
    // corner.
    static void button(QAbstractButton *b, int w, int h)
    {
        b->setFont(font(16));
        b->setGeometry(0, 0, w, h);
        b->show();
    }
    // Only the number of clipped widgets below top is compared, not which widgets they are.
    size_t clipped() { return clippedTexts(top.get()).size(); }

    std::unique_ptr<QWidget> top;
    const QString longText = QStringLiteral("Only empty user modes here");
};

// w is the one-line width of longText at 16 pixels, and h is one line height plus 4. Each case
// changes one thing against a box that just fits. For example, "too low" keeps w + 6 but halves h.
TEST_F(TextFitTest, CheckFindsTextsThatLeaveTheirBox)
{
    const int w = advance(longText, 16);
    const int h = lineHeight(16) + 4;
    struct Case {
        const char *name;
        std::function<void()> make;
        bool clipped;
    } cases[] = {
        {"room to spare", [&] { label(longText, w + 6, h); }, false},
        {"half the room", [&] { label(longText, w / 2, h); }, true},
        {"too low", [&] { label(longText, w + 6, h / 2); }, true},
        {"padding eats the room", [&] { label(longText, w + 6, h, "padding: 0px 20px;"); }, true},
        {"margin eats the room", [&] { label(longText, w + 6, h)->setMargin(10); }, true},
        {"wrapped on three lines",
         [&] { label(longText, w / 2 + 20, 3 * h)->setWordWrap(true); }, false},
        {"wrapped but one line high", [&] { label(longText, w / 2 + 20, h)->setWordWrap(true); }, true},
        {"one word wider than the wrapped box",
         [&] { label(QStringLiteral("Использовать"), 40, 5 * h)->setWordWrap(true); }, true},
        {"hidden", [&] { label(longText, w / 2, h)->hide(); }, false},
        // A CJK font's line is taller than its letters: the status texts of
        // the home screen (20 pixels in 25) show whole.
        {"line taller than the box, letters inside",
         [&] {
             // The assert makes sure the font's line is really taller than the 25-pixel box. The
             // case then shows that the check judges by the letters' extent, not by the line
             // height.
             QFont f(QStringLiteral("Noto Sans CJK SC"));
             f.setPixelSize(20);
             QLabel *l = label(QStringLiteral("无信号"), 206, 25);
             l->setFont(f);
             ASSERT_GT(QFontMetrics(f).height(), 25);
         },
         false},
        {"letters taller than the box", [&] { label(QStringLiteral("Ag"), 100, lineHeight(16) / 2); }, true},
        {"check box with room", [&] { button(new QCheckBox(longText, top.get()), w + 40, h); }, false},
        {"check box: the indicator takes room", [&] { button(new QCheckBox(longText, top.get()), w + 4, h); }, true},
        {"push button", [&] { button(new QPushButton(longText, top.get()), w / 2, 2 * h); }, true},
    };
    // SetUp runs again for each case, so widgets from earlier cases do not add to the count.
    for (const Case &c : cases) {
        SetUp();
        c.make();
        EXPECT_EQ(clipped(), c.clipped ? 1u : 0u) << c.name;
    }
}

TEST_F(TextFitTest, ShrinksTheFontUntilTheTextFitsAndGrowsBackForAShortText)
{
    // The box is one line high, so wrapping cannot help and only shrinking can make the text fit.
    // The three sheets check that the 16 pixels are found whether they come from the widget font
    // or from a sheet's font property, with or without a closing semicolon.
    const int h = lineHeight(16) + 4;
    struct Case {
        const char *name;
        QString sheet;
    } cases[] = {
        {"font of the widget", QString()},
        {"font of the style sheet", QStringLiteral("color: rgb(255, 255, 255); font: 16px;")},
        {"style sheet without a last semicolon", QStringLiteral("color: rgb(255, 255, 255);font: 16px")},
    };
    for (const Case &c : cases) {
        SetUp();
        // The width is three quarters of the text's width at 16 pixels, so about 12 pixels should
        // fit. The bound of at least 11 expects the largest size that fits, not an arbitrary small
        // one.
        QLabel *l = label(QString(), advance(longText, 16) * 3 / 4, h, c.sheet);
        const QRect box = l->geometry();
        TextFit::setText(l, longText);
        EXPECT_EQ(clipped(), 0u) << c.name;
        EXPECT_LT(QFontInfo(l->font()).pixelSize(), 16) << c.name;
        EXPECT_GE(QFontInfo(l->font()).pixelSize(), 11) << c.name << ": the largest size that fits";
        EXPECT_FALSE(l->wordWrap()) << c.name << ": no room for a second line";
        EXPECT_EQ(l->font().stretch(), QFont().stretch()) << c.name << ": a smaller size is enough, no narrow face";
        EXPECT_EQ(l->geometry(), box) << c.name;
        // The sheet may be extended while the text is shrunk, but it must keep its original start.
        // A short text afterwards brings back both 16 pixels and the exact original sheet.
        EXPECT_TRUE(l->styleSheet().startsWith(c.sheet)) << c.name;
        TextFit::setText(l, QStringLiteral("Using"));
        EXPECT_EQ(QFontInfo(l->font()).pixelSize(), 16) << c.name;
        EXPECT_EQ(l->styleSheet(), c.sheet) << c.name;
    }
}

// A long word in a small box (the Russian in-use mark: 12 letters in 48x22 at
// 12 pixels) takes a narrower face before the size drops below legibility,
// and the next text gets the own font back.
TEST_F(TextFitTest, NarrowsTheFaceBeforeShrinkingBelowTwoThirds)
{
    const QString word = QStringLiteral("Использовать");
    QLabel *l = label(QString(), 48, 22, QStringLiteral("color: rgb(255, 255, 255); font: 12px;"));
    l->setAlignment(Qt::AlignCenter);
    // At 12 pixels, two thirds of the size is 8. The assert shows the word is still wider than 48
    // at that size, so shrinking alone would drop below two thirds. setText must choose a stretch
    // between 0 and 100 and keep at least 10 pixels.
    ASSERT_GT(QFontMetrics(l->font()).horizontalAdvance(word) * 2 / 3, 48) << "two thirds of the size is too wide";
    TextFit::setText(l, word);
    EXPECT_EQ(clipped(), 0u);
    EXPECT_GT(l->font().stretch(), 0);
    EXPECT_LT(l->font().stretch(), 100);
    EXPECT_GE(QFontInfo(l->font()).pixelSize(), 10);
    EXPECT_EQ(l->geometry(), QRect(10, 10, 48, 22));
    // The next short text gets back the default stretch, 12 pixels and the unchanged sheet.
    TextFit::setText(l, QStringLiteral("Using"));
    EXPECT_EQ(l->font().stretch(), QFont().stretch());
    EXPECT_EQ(QFontInfo(l->font()).pixelSize(), 12);
    EXPECT_EQ(l->styleSheet(), "color: rgb(255, 255, 255); font: 12px;");
}

TEST_F(TextFitTest, WrapsWhereTheBoxHasRoomForTheLines)
{
    // The box is two thirds of the line width and three lines high. Wrapping therefore fits the
    // text at the full 16 pixels, which setText prefers over shrinking.
    QLabel *l = label(QString(), advance(longText, 16) * 2 / 3, 3 * lineHeight(16));
    TextFit::setText(l, longText);
    EXPECT_TRUE(l->wordWrap());
    EXPECT_EQ(QFontInfo(l->font()).pixelSize(), 16);
    EXPECT_EQ(clipped(), 0u);
    // A text that fits on one line is not wrapped.
    TextFit::setText(l, QStringLiteral("Using"));
    EXPECT_FALSE(l->wordWrap());
}

// The check box is exactly as wide as the text, so its indicator leaves too little room. The
// button is three quarters wide. Both must shrink while keeping their geometry.
TEST_F(TextFitTest, CheckBoxAndButtonTextsShrinkToo)
{
    auto *box = new QCheckBox(top.get());
    box->setFont(font(16));
    box->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    box->setGeometry(0, 0, advance(longText, 16), 28);
    box->show();
    TextFit::setText(box, longText);
    auto *button = new QPushButton(top.get());
    button->setFont(font(16));
    button->setGeometry(0, 40, advance(longText, 16) * 3 / 4, 40);
    button->show();
    TextFit::setText(button, longText);
    EXPECT_EQ(clipped(), 0u);
    EXPECT_LT(QFontInfo(box->font()).pixelSize(), 16);
    EXPECT_LT(QFontInfo(button->font()).pixelSize(), 16);
    EXPECT_EQ(box->size(), QSize(advance(longText, 16), 28));
}

// A 20x12 box fits no size. setText stops at kMinPixelSize rather than going below it.
TEST_F(TextFitTest, ATextTooLongForAnySizeEndsAtTheSmallest)
{
    QLabel *l = label(QString(), 20, 12);
    TextFit::setText(l, longText);
    EXPECT_EQ(QFontInfo(l->font()).pixelSize(), TextFit::kMinPixelSize);
}

// One clipped label sits directly under top and one inside a nested widget. fitAll must reach both
// through the descendants, and the texts themselves stay unchanged.
TEST_F(TextFitTest, FitAllReachesEveryTextBelowTheRoot)
{
    QLabel *a = label(longText, advance(longText, 16) * 2 / 3, lineHeight(16) + 4);
    auto *inner = new QWidget(top.get());
    inner->setGeometry(0, 100, 300, 100);
    auto *b = new QLabel(longText, inner);
    b->setFont(font(16));
    b->setGeometry(0, 0, advance(longText, 16) * 3 / 4, lineHeight(16) + 4);
    inner->show();
    ASSERT_EQ(clipped(), 2u);
    TextFit::fitAll(top.get());
    EXPECT_EQ(clipped(), 0u);
    EXPECT_EQ(a->text(), longText);
    EXPECT_EQ(b->text(), longText);
}

// What a widget draws, on the same dark ground as the pages.
QImage drawn(QWidget *w)
{
    // Converting both grabs to RGB32 puts every image compared by the tests into the same pixel
    // format.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// For each word, the ASSERT_NE shows that a trailing soft hyphen visibly changes the drawing.
// setText must strip one trailing mark from a label and two from a button, so text and pixels
// match the plain widget.
TEST_F(TextFitTest, AClosingSoftHyphenIsNotDrawn)
{
    const QChar soft(0x00AD);
    const QString sheet = QStringLiteral("background-color: #00D65B;color: rgb(255, 255, 255);");
    for (const QString &word : {QStringLiteral("使用中"), QStringLiteral("Using")}) {
        QLabel *plain = label(word, 120, 30, sheet);
        QLabel *marked = label(QString(), 120, 30, sheet);
        // Qt itself draws the mark as a hyphen: the case is real.
        marked->setText(word + soft);
        ASSERT_NE(drawn(marked), drawn(plain)) << word.toStdString();

        TextFit::setText(marked, word + soft);
        EXPECT_EQ(marked->text(), word);
        EXPECT_EQ(drawn(marked), drawn(plain)) << word.toStdString();

        auto *plainButton = new QPushButton(word, top.get());
        auto *markedButton = new QPushButton(top.get());
        button(plainButton, 120, 40);
        button(markedButton, 120, 40);
        TextFit::setText(markedButton, word + soft + soft);
        EXPECT_EQ(markedButton->text(), word);
        EXPECT_EQ(drawn(markedButton), drawn(plainButton)) << word.toStdString();
        // The four widgets are deleted, so the next word starts with fresh widgets.
        for (QWidget *w : std::initializer_list<QWidget *>{plain, marked, plainButton, markedButton})
            delete w;
    }
    // A soft hyphen inside a text is a break chance, not an end: it stays.
    QLabel *inside = label(QString(), 300, 30);
    TextFit::setText(inside, QStringLiteral("Auto") + soft + QStringLiteral("lock"));
    EXPECT_EQ(inside->text(), QStringLiteral("Auto") + soft + QStringLiteral("lock"));
    // A text made of nothing but a soft hyphen ends up empty.
    TextFit::setText(inside, QString(soft));
    EXPECT_EQ(inside->text(), QString());
}

} // namespace
