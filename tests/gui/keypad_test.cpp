// The number keypad: every key, its limits, the masked entry for access
// codes, the titles, the language of its buttons, and that the answer goes
// only to the page that asked.
#include "gui_fixture.h"

#include "gui/my_lineedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A page with number fields that uses the shared keypad the usual way.
class FieldPage : public QDialog {
    Q_OBJECT
public:
    // The field starts at 1920. Touching it raises send_show, which opens the shared keypad. The
    // keypad's broadcast signal is also wired to confirmString, so received collects answers from
    // either path. The tests use a QSignalSpy on that signal to tell the two apart.
    explicit FieldPage(const QString &name) : field(new My_lineEdit(this))
    {
        setObjectName(name);
        field->setText(QStringLiteral("1920"));
        connect(field, &My_lineEdit::send_show, this, &FieldPage::show_numberkeyboard_ui);
        connect(g_numberkeyboard, &NumberKeyboard::sendKeyBoardUIDataToLineEdit, this, &FieldPage::confirmString);
    }
    My_lineEdit *field;
    QStringList received;

public slots:
    // Records the sending field as the current line edit, titles the keypad "W" with the field's
    // text, then shows it. No requester is passed, so the keypad picks one itself.
    void show_numberkeyboard_ui(QString text)
    {
        g_lineedit = qobject_cast<My_lineEdit *>(sender());
        g_numberkeyboard->label_show(QStringLiteral("W"), text);
        g_numberkeyboard->show();
    }
    void confirmString(QString text) { received << text; }
};

class KeypadTest : public GuiTest {
protected:
    NumberKeyboard *kb() { return g_numberkeyboard; }
    QPushButton *key(const QString &name) { return kb()->findChild<QPushButton *>(name); }
    QString display() { return kb()->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text(); }
    // Maps one letter per key: C clears, X deletes one digit, K is OK, Q is cancel, and any other
    // character names a digit key. The ASSERT leaves press only, not the calling test.
    void press(const QString &keys)
    {
        for (QChar c : keys) {
            const QString name = c == QLatin1Char('C')   ? QStringLiteral("ButtonC")
                                 : c == QLatin1Char('X') ? QStringLiteral("ButtonX")
                                 : c == QLatin1Char('K') ? QStringLiteral("Button_ok")
                                 : c == QLatin1Char('Q') ? QStringLiteral("Button_close")
                                                         : QStringLiteral("Button") + c;
            QPushButton *b = key(name);
            ASSERT_NE(b, nullptr) << name.toStdString();
            b->click();
        }
    }
};

// Each case starts from 1920 shown. The first digit replaces the shown value ("7" gives 7). A
// delete first leaves the rest open to appending ("X5" gives 1925). Leading zeros are dropped
// ("003" gives 3). C shows 0. Deleting four times empties the display, and a fifth delete changes
// nothing.
TEST_F(KeypadTest, KeySequencesFromAShownValue)
{
    struct Case {
        const char *keys;
        const char *shown;
    } cases[] = {
        {"7", "7"},          {"X", "192"},        {"X5", "1925"},       {"0", "0"},   {"003", "3"},
        {"C", "0"},          {"C12", "12"},       {"XXXX", ""},         {"XXXXX", ""}, {"105", "105"},
        {"99999999999", "99999999999"},
        // Past the range of a 32-bit number the zero key still appends.
        {"999999999990", "999999999990"},
        {"X0", "1920"},
    };
    for (const Case &c : cases) {
        kb()->label_show(QStringLiteral("W"), QStringLiteral("1920"));
        EXPECT_EQ(display(), "1920");
        press(QString::fromLatin1(c.keys));
        EXPECT_EQ(display(), QString::fromLatin1(c.shown)) << c.keys;
    }
}

TEST_F(KeypadTest, OkAnswersOnlyThePageThatAsked)
{
    FieldPage a(QStringLiteral("a")), b(QStringLiteral("b"));
    QSignalSpy broadcast(kb(), &NumberKeyboard::sendKeyBoardUIDataToLineEdit);
    a.show();
    b.show();
    QTest::mouseClick(b.field, Qt::LeftButton);
    ASSERT_TRUE(kb()->isVisible());
    // Clicking b's field makes b the requester even though a is also shown.
    EXPECT_EQ(kb()->requester(), &b);
    press(QStringLiteral("5K"));
    EXPECT_FALSE(kb()->isVisible());
    EXPECT_EQ(b.received, QStringList{QStringLiteral("5")});
    EXPECT_TRUE(a.received.isEmpty()) << "another page's field was not asked for";
    // b got its answer while the broadcast signal fired zero times, so the keypad answers the
    // requester directly rather than through the signal.
    EXPECT_EQ(broadcast.count(), 0);
    // C then OK answers "0"; backspace to nothing then OK answers "".
    QTest::mouseClick(a.field, Qt::LeftButton);
    press(QStringLiteral("CK"));
    QTest::mouseClick(a.field, Qt::LeftButton);
    press(QStringLiteral("XXXXK"));
    EXPECT_EQ(a.received, (QStringList{QStringLiteral("0"), QString()}));
    EXPECT_EQ(b.received.size(), 1);
    // Reset so the field pointer does not outlive this test's pages.
    g_lineedit = nullptr;
}

TEST_F(KeypadTest, APageWithoutAConfirmSlotGetsTheEntryThroughTheSignal)
{
    QDialog page;
    QStringList received;
    QObject::connect(kb(), &NumberKeyboard::sendKeyBoardUIDataToLineEdit, &page,
                     [&](QString text) { received << text; });
    struct Case {
        const char *keys;
        int answers;   // entries received so far
        QString last;  // the last of them
    } cases[] = {{"42K", 1, "42"}, {"XXXXK", 2, ""}, {"CK", 3, "0"}, {"5Q", 3, "0"}};
    for (const Case &c : cases) {
        // The requester is passed explicitly, and the page has no confirmString slot. The answer
        // therefore has to come through the signal.
        kb()->label_show(QStringLiteral("W"), QStringLiteral("1920"), &page);
        ASSERT_EQ(kb()->requester(), &page);
        press(QString::fromLatin1(c.keys));
        ASSERT_EQ(received.size(), c.answers) << c.keys;
        EXPECT_EQ(received.last(), c.last) << c.keys;
    }
}

TEST_F(KeypadTest, AStaleFieldOfAPageUnderneathDoesNotTakeTheAnswer)
{
    FieldPage below(QStringLiteral("below")), front(QStringLiteral("front"));
    below.show();
    // The pointer left from an earlier entry names a field on a page that is no longer in front.
    g_lineedit = below.field;  // left over from an earlier entry
    front.setWindowModality(Qt::ApplicationModal);
    front.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &front);
    g_numberkeyboard->label_show(QStringLiteral("X"), QStringLiteral("1"));
    // With no requester given, the keypad picks the application-modal page, not the page owning
    // the stale field.
    EXPECT_EQ(kb()->requester(), &front);
    press(QStringLiteral("8K"));
    EXPECT_EQ(front.received, QStringList{QStringLiteral("8")});
    EXPECT_TRUE(below.received.isEmpty());
    front.hide();
    g_lineedit = nullptr;
}

TEST_F(KeypadTest, CancelAnswersNothing)
{
    FieldPage a(QStringLiteral("a"));
    a.show();
    QTest::mouseClick(a.field, Qt::LeftButton);
    // Q closes the keypad after 77 was typed, and the field keeps 1920.
    press(QStringLiteral("77Q"));
    EXPECT_FALSE(kb()->isVisible());
    EXPECT_TRUE(a.received.isEmpty());
    EXPECT_EQ(a.field->text(), "1920");
    g_lineedit = nullptr;
}

TEST_F(KeypadTest, AKeypadOwnedByAPageAnswersThatPage)
{
    FieldPage owner(QStringLiteral("owner"));
    // A keypad created with owner as its parent answers owner, whatever g_lineedit points at.
    NumberKeyboard own(&owner);
    FieldPage other(QStringLiteral("other"));
    g_lineedit = other.field;  // a stale field of another page must not matter
    own.label_show(QStringLiteral("Code"), QString());
    EXPECT_EQ(own.requester(), &owner);
    own.findChild<QPushButton *>(QStringLiteral("Button4"))->click();
    own.findChild<QPushButton *>(QStringLiteral("Button_ok"))->click();
    EXPECT_EQ(owner.received, QStringList{QStringLiteral("4")});
    EXPECT_TRUE(other.received.isEmpty());
    g_lineedit = nullptr;
}

TEST_F(KeypadTest, MaskedEntryShowsOneStarPerDigit)
{
    FieldPage page(QStringLiteral("p"));
    // Masked entry starts empty rather than showing a value. The display shows stars while text()
    // keeps the digits: "4170" shows **** and reads 4170. Deleting removes a digit and a star
    // together, so OK answers 417.
    kb()->label_show_masked(QStringLiteral("Password"), &page);
    EXPECT_EQ(display(), "");
    press(QStringLiteral("4170"));
    EXPECT_EQ(display(), "****");
    EXPECT_EQ(kb()->text(), "4170");
    press(QStringLiteral("X"));
    EXPECT_EQ(display(), "***");
    press(QStringLiteral("K"));
    EXPECT_EQ(page.received, QStringList{QStringLiteral("417")});
    // The next ordinary entry shows digits again.
    kb()->label_show(QStringLiteral("X"), QStringLiteral("12"), &page);
    EXPECT_FALSE(kb()->masked());
    EXPECT_EQ(display(), "12");
}

TEST_F(KeypadTest, TitleSizeAndButtonTexts)
{
    auto *title = kb()->findChild<QLabel *>(QStringLiteral("label"));
    kb()->label_show(QStringLiteral("ABCD"), QStringLiteral("1"));
    // A Latin title is drawn at 18 px; the single CJK character below at 25 px.
    EXPECT_EQ(title->font().pixelSize(), 18);
    kb()->label_show(QString::fromUtf8("宽"), QStringLiteral("1"));
    EXPECT_EQ(title->font().pixelSize(), 25);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    struct Case {
        int language;
        uint32_t mask;
        const char *cancel, *ok;
    } cases[] = {{0, 0x1F, "取消", "确定"},   {1, 0x1F, "Cancle", "OK"}, {2, 0x1F, "Отмена", "OK"},
                 {2, 0x1B, "Cancle", "OK"}, {3, 0x1F, "Hủy bỏ", "Đồng ý"}, {4, 0x1F, "取消", "確定"}};
    for (const Case &c : cases) {
        g_language = c.language;
        g_lcd_lang_valid = c.mask;
        kb()->label_show(QStringLiteral("X"), QString());
        EXPECT_EQ(key(QStringLiteral("Button_close"))->text(), QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_EQ(key(QStringLiteral("Button_ok"))->text(), QString::fromUtf8(c.ok)) << c.language;
    }
    // The delete key carries its picture as a "png" property and a 40x40 icon.
    EXPECT_EQ(key(QStringLiteral("ButtonX"))->property("png").toString(), ":/png/delete.png");
    EXPECT_EQ(key(QStringLiteral("ButtonX"))->iconSize(), QSize(40, 40));
}

} // namespace

#include "keypad_test.moc"

#include "gui/number_entry.h"

namespace {

TEST(NumberEntryTest, EntriesAreParsedAsTheFieldsWidthOrRefused)
{
    // Each case starts v at the sentinel 0xABCD. Accepted entries must hold exactly digits within
    // 0..65535, with leading zeros allowed ("007" gives 7). A leading blank, a sign, a letter, an
    // empty string or an overflow is refused and leaves v untouched.
    struct Case {
        const char *text;
        bool ok;
        uint16_t value;
    } cases[] = {
        {"0", true, 0},       {"1920", true, 1920}, {"65535", true, 65535}, {"65536", false, 0},
        {"40000", true, 40000}, {"", false, 0},     {"-1", false, 0},       {"12a", false, 0},
        {" 12", false, 0},    {"5000000000", false, 0}, {"99999999999999999999999", false, 0}, {"007", true, 7},
    };
    for (const Case &c : cases) {
        uint16_t v = 0xABCD;
        EXPECT_EQ(NumberEntry::parseU16(QString::fromLatin1(c.text), &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 0xABCD) << c.text << ": a refused entry leaves the value alone";
    }
    uint8_t b = 9;
    EXPECT_FALSE(NumberEntry::parseU8(QStringLiteral("256"), &b));
    EXPECT_TRUE(NumberEntry::parseU8(QStringLiteral("100"), &b, 0, 100));
    EXPECT_FALSE(NumberEntry::parseU8(QStringLiteral("101"), &b, 0, 100));
    // b still holds 100 from the accepted parse, since the refused 101 wrote nothing.
    EXPECT_EQ(b, 100);
    int64_t x = 0;
    EXPECT_TRUE(NumberEntry::parse(QStringLiteral("3000"), 3000, 18000, &x));
    // The general parse takes both limits: 3000 is accepted, 2999 is refused.
    EXPECT_FALSE(NumberEntry::parse(QStringLiteral("2999"), 3000, 18000, &x));
}

} // namespace
