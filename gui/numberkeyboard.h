#pragma once
// The on-screen number keypad. It collects decimal digits; the page that
// asked decides what the text means. The answer (OK) goes to the page that
// asked only, by a call of its confirmString(QString): the requester given to
// label_show, else the keypad's own parent page, else the page of the number
// field being edited (g_lineedit) when that page is in front, else the page
// in front. When no page can be named, or the page has no confirmString slot,
// the signal is emitted instead. Access codes use the masked entry, which
// shows one '*' per digit.
#include <QDialog>
#include <QPointer>
#include <QString>

namespace Ui {
class NumberKeyboard;
}

class NumberKeyboard : public QDialog {
    Q_OBJECT
public:
    explicit NumberKeyboard(QWidget *parent = nullptr);
    ~NumberKeyboard() override;

    // Prepares one entry: title, the field's current value.
    void label_show(const QString &title, const QString &value, QObject *requester = nullptr);
    // Prepares one masked entry (access codes): empty display, '*' per digit.
    void label_show_masked(const QString &title, QObject *requester = nullptr);
    void language_changed();

    // What the display holds (the real digits also in masked mode).
    QString text() const { return m_display; }
    bool masked() const { return m_masked; }
    QObject *requester() const { return m_requester; }

signals:
    // Emitted by OK when no page can be named as the one that asked, or when
    // that page has no confirmString(QString).
    void sendKeyBoardUIDataToLineEdit(QString text);

private slots:
    void on_Button1_clicked();
    void on_Button2_clicked();
    void on_Button3_clicked();
    void on_Button4_clicked();
    void on_Button5_clicked();
    void on_Button6_clicked();
    void on_Button7_clicked();
    void on_Button8_clicked();
    void on_Button9_clicked();
    void on_Button0_clicked();
    void on_ButtonC_clicked();
    void on_ButtonX_clicked();
    void on_Button_ok_clicked();
    void on_Button_close_clicked();

private:
    void digit(char d);
    void setDisplay(const QString &text);
    void prepare(const QString &title, const QString &value, QObject *requester, bool masked);

    Ui::NumberKeyboard *ui;
    QString m_display;
    bool m_masked = false;
    QPointer<QObject> m_requester;
};

// The shared keypad the main window makes.
extern NumberKeyboard *g_numberkeyboard;
