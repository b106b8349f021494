/*
 * Runs the shared keypad. prepare sets the title, the shown value and the page that OK answers;
 * the digit buttons build the entry in l_str; setDisplay copies it into m_display and the line
 * edit; OK hands m_display to the requester's confirmString or emits the signal. Because l_str
 * starts empty, the first digit pressed after prepare replaces the value shown.
 */
#include "gui/numberkeyboard.h"

#include "gui/gui_language.h"
#include "gui/my_lineedit.h"
#include "ui_numberkeyboard.h"

#include <QApplication>
#include <QMetaObject>

NumberKeyboard *g_numberkeyboard = nullptr;

// The entry being built, shared by every keypad.
static QString l_str;

NumberKeyboard::NumberKeyboard(QWidget *parent) : QDialog(parent), ui(new Ui::NumberKeyboard)
{
    ui->setupUi(this);
    GuiLanguage::setIcon(ui->ButtonX, GuiLanguage::png(QStringLiteral("delete")), QSize(40, 40));
    language_changed();
}

NumberKeyboard::~NumberKeyboard() { delete ui; }

void NumberKeyboard::prepare(const QString &title, const QString &value, QObject *requester, bool masked)
{
    QFont f;
    // A title of four characters gets an 18 px font, any other 25 px.
    f.setPixelSize(title.size() == 4 ? 18 : 25);
    ui->label->setFont(f);
    ui->label->setTextFormat(Qt::PlainText);
    ui->label->setText(title);
    // Cleared so that the first digit replaces the value shown. Backspace instead continues from
    // the shown value.
    l_str.clear();
    m_masked = masked;
    if (requester) {
        m_requester = requester;
    } else if (parentWidget()) {
        m_requester = parentWidget()->window();
    } else {
        // The page that asks is the one in front; the field being edited
        // names it unless it belongs to a page underneath (a stale field).
        QWidget *front = QApplication::activeModalWidget();
        // The keypad may itself be the active modal widget already; it is never taken as its own
        // requester.
        if (front == this)
            front = nullptr;
        QWidget *fieldPage = g_lineedit ? g_lineedit->window() : nullptr;
        // Example: a field on page A while page B is in front gives B. A field on A with A or
        // nothing in front gives A.
        m_requester = (fieldPage && (!front || fieldPage == front)) ? fieldPage : front;
    }
    setDisplay(value);
    language_changed();
}

void NumberKeyboard::label_show(const QString &title, const QString &value, QObject *requester)
{
    prepare(title, value, requester, false);
}

void NumberKeyboard::label_show_masked(const QString &title, QObject *requester)
{
    prepare(title, QString(), requester, true);
}

void NumberKeyboard::language_changed()
{
    ui->Button_close->setText(GuiLanguage::text("取消", "Cancle", "Отмена", "Hủy bỏ", "取消"));
    ui->Button_ok->setText(GuiLanguage::text("确定", "OK", "OK", "Đồng ý", "確定"));
}

void NumberKeyboard::setDisplay(const QString &text)
{
    m_display = text;
    // m_display keeps the real digits; only the line edit shows the '*'s.
    ui->lineEdit->setText(m_masked ? QString(text.size(), QLatin1Char('*')) : text);
}

void NumberKeyboard::digit(char d)
{
    l_str += QLatin1Char(d);
    setDisplay(l_str);
}

void NumberKeyboard::on_Button1_clicked() { digit('1'); }
void NumberKeyboard::on_Button2_clicked() { digit('2'); }
void NumberKeyboard::on_Button3_clicked() { digit('3'); }
void NumberKeyboard::on_Button4_clicked() { digit('4'); }
void NumberKeyboard::on_Button5_clicked() { digit('5'); }
void NumberKeyboard::on_Button6_clicked() { digit('6'); }
void NumberKeyboard::on_Button7_clicked() { digit('7'); }
void NumberKeyboard::on_Button8_clicked() { digit('8'); }
void NumberKeyboard::on_Button9_clicked() { digit('9'); }

void NumberKeyboard::on_Button0_clicked()
{
    // A leading zero is never kept; any other zero is (also past the range
    // of a 32-bit number, so a long entry is not lost).
    bool nonZero = false;
    for (QChar c : l_str)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            nonZero = true;
    if (nonZero) {
        l_str += QLatin1Char('0');
        setDisplay(l_str);
    } else {
        // With no non-zero digit yet, 0 is shown but l_str stays empty, so pressing 0 and then 5
        // gives 5.
        setDisplay(QStringLiteral("0"));
        l_str.clear();
    }
}

void NumberKeyboard::on_ButtonC_clicked()
{
    // The display shows 0 while the entry is empty; OK then sends "0".
    setDisplay(QStringLiteral("0"));
    l_str.clear();
}

void NumberKeyboard::on_ButtonX_clicked()
{
    QString t = m_display;
    // Works on the display, not on l_str. After prepare with value 123, Backspace gives 12, and
    // later digits are appended to it.
    t.chop(1);
    setDisplay(t);
    l_str = t;
}

void NumberKeyboard::on_Button_ok_clicked()
{
    // The text and the requester are taken before hide(). The QPointer reads null if the requester
    // was destroyed in the meantime.
    const QString text = m_display;
    QPointer<QObject> target = m_requester;
    hide();
    // indexOfMethod takes the normalized signature. With DirectConnection the page's slot runs
    // before this handler returns.
    if (target && target->metaObject()->indexOfMethod("confirmString(QString)") >= 0) {
        QMetaObject::invokeMethod(target, "confirmString", Qt::DirectConnection, Q_ARG(QString, text));
        return;
    }
    // A page without the slot takes the entry through the signal.
    emit sendKeyBoardUIDataToLineEdit(text);
}

void NumberKeyboard::on_Button_close_clicked() { hide(); }
