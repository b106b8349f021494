/*
 * Helpers that pages call while they build their forms in code. Each sets the object name of a new
 * child (the name that connectSlotsByName and setTexts look up), its geometry, focus policy and
 * style. The input-row helpers share one column grid of 130 px steps from x 20. The keypad helpers
 * pair askNumber with takeNumber around g_lineedit.
 */
#include "gui/page_widgets.h"

#include "gui/gui_language.h"
#include "gui/my_lineedit.h"
#include "gui/number_entry.h"
#include "gui/numberkeyboard.h"
#include "gui/page_frame.h"
#include "gui/text_fit.h"

#include <QAbstractButton>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

QFont PageWidgets::points(const QWidget *w, int size)
{
    QFont f = w->font();
    f.setPointSize(size);
    return f;
}

QString PageWidgets::openBorder()
{
    // The run of blanks is only whitespace between declarations. Left, right and top get the blue;
    // the bottom gets no colour of its own, which makes the open edge.
    const QString gap(37, QLatin1Char(' '));
    return QStringLiteral("border:1px solid;border-left-color:rgb(71, 119, 255);") + gap +
           QStringLiteral("border-right-color:rgb(71, 119, 255);") + gap +
           QStringLiteral("border-top-color:rgb(71, 119, 255);");
}

QPushButton *PageWidgets::flatButton(QWidget *parent, const QString &name, const QRect &r)
{
    QPushButton *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return b;
}

QPushButton *PageWidgets::imageButton(QWidget *parent, const QString &name, const QString &png, const QRect &r)
{
    QPushButton *b = flatButton(parent, name, r);
    GuiLanguage::setIcon(b, GuiLanguage::png(png), QSize(50, 50));
    return b;
}

QPushButton *PageWidgets::button(QWidget *parent, const QString &name, const QRect &r, const QString &style)
{
    QPushButton *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(style);
    return b;
}

QFrame *PageWidgets::line(QWidget *parent, const QString &name, const QRect &r, const QString &colour)
{
    QFrame *f = new QFrame(parent);
    f->setObjectName(name);
    f->setGeometry(r);
    f->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour));
    return f;
}

QLabel *PageWidgets::plainLabel(QWidget *parent, const QString &name, const QRect &r, const QString &style)
{
    QLabel *l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    return l;
}

QFrame *PageWidgets::inputRow(QWidget *page, QLabel *const pictures[6], const QString &markName)
{
    // One picture per column in kColumnInput order. Columns 0 and 1 share a picture, and so do
    // columns 2 and 3.
    static const char *const images[6] = {"HDMI13", "HDMI13", "HDMI20", "HDMI20", "DVI", "HDMI"};
    for (int k = 0; k < 6; ++k)
        GuiLanguage::setPixmap(pictures[k], GuiLanguage::png(QString::fromLatin1(images[k])));
    QFrame *mark = new QFrame(page);
    mark->setObjectName(markName);
    mark->setGeometry(markAt(0));
    mark->setStyleSheet(openBorder());
    // Lowered beneath its siblings so that the pictures and column buttons over the column stay on
    // top and can be pressed.
    mark->lower();
    return mark;
}

void PageWidgets::columnButtons(QWidget *page, QPushButton *buttons[6])
{
    for (int k = 0; k < 6; ++k)
        buttons[k] = flatButton(page, QString::number(k), QRect(21 + 130 * k, 69, 118, 83));
}

int PageWidgets::columnOf(const QObject *button)
{
    bool ok = false;
    // A null button gives -1. So does a name that is not a whole number, such as "tile_3", and any
    // number outside 0..5.
    const int k = button ? button->objectName().toInt(&ok) : -1;
    return ok && k >= 0 && k < 6 ? k : -1;
}

PageWidgets::Box PageWidgets::summaryBox(QWidget *parent, QPoint at, bool dvi, const QFont &font,
                                         const QString &nameObject, const QString &sizeObject,
                                         const QString &buttonObject)
{
    // X and Y step back by (10, 15), so the offsets below read from the box's own corner and the
    // box lands exactly at `at`. For example, at (100, 200) puts the dot at (110, 210) and the
    // button at (101, 201).
    const int X = at.x() - 10, Y = at.y() - 15;
    QFrame *box = new QFrame(parent);
    box->setGeometry(X + 10, Y + 15, 220, 90);
    box->setStyleSheet(QStringLiteral("background-color: #212435;border:1px solid #CCCCCC;"));
    plainLabel(parent, QString(), QRect(X + 20, Y + 25, 14, 14),
               QStringLiteral("background-color:#00D65B;border:0px groove gray;border-radius:7px;"));
    QLabel *icon = plainLabel(parent, QStringLiteral("source_icon"), QRect(X + 39, Y + 20, 63, 24),
                              QStringLiteral("background-color: #212435;"));
    GuiLanguage::setPixmap(icon, GuiLanguage::png(dvi ? QStringLiteral("DVI") : QStringLiteral("HDMI")));
    const QString style = QStringLiteral("background-color:#212435;color:#FFFFFF");
    Box out;
    out.name = plainLabel(parent, nameObject, QRect(X + 20, Y + 44, 172, 28), style);
    out.size = plainLabel(parent, sizeObject, QRect(X + 20, Y + 72, 172, 28), style);
    out.name->setFont(font);
    out.size->setFont(font);
    // Made last, so it stacks above the labels and takes every press on the box.
    out.button = flatButton(parent, buttonObject, QRect(X + 11, Y + 16, 218, 88));
    return out;
}

QLabel *PageWidgets::windowTile(QWidget *strip, int window, int slot, QLabel **text)
{
    // The colours belong to the window numbers, whatever the source.
    static const char *const colours[6] = {"#867AE9", "#005A8D", "#39A9CB", "#EBA83A", "#FF96AD", "#D5E5FF"};
    // slot places the tile; window picks its name, number and colour. window must be 0..5, since
    // it indexes the colour table.
    QLabel *tile = plainLabel(strip, QStringLiteral("tile_%1").arg(window), QRect(20 + 130 * slot, 3, 120, 90),
                              QStringLiteral("background-color: %1;font: 16px").arg(QLatin1String(colours[window])));
    tile->setAlignment(Qt::AlignCenter);
    tile->setText(QString::asprintf("%d", window + 1));
    *text = plainLabel(tile, QStringLiteral("win_label_%1").arg(window), QRect(0, 3, 100, 28), QString());
    plainLabel(tile, QStringLiteral("win_dot_%1").arg(window), QRect(101, 8, 14, 14),
               QStringLiteral("background-color:#00D65B;border:0px groove gray;border-radius:7px;"));
    return tile;
}

QString PageWidgets::selectedStyle() { return QStringLiteral("background-color:#4777FF;color:#FFFFFF"); }
QString PageWidgets::deselectedStyle() { return QStringLiteral("background-color:#10101C;color:#FFFFFF"); }

void PageWidgets::moveSelection(QPushButton *from, QPushButton *to)
{
    if (from)
        from->setStyleSheet(deselectedStyle());
    to->setStyleSheet(selectedStyle());
}

void PageWidgets::setRadio(QPushButton *button, bool checked)
{
    GuiLanguage::setIcon(button, GuiLanguage::png(checked ? QStringLiteral("checked") : QStringLiteral("unchecked")),
                         QSize(32, 32));
}

QPushButton *PageWidgets::formButton(QWidget *page, const QString &name)
{
    QPushButton *b = new QPushButton(page);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);font:20px"));
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    return b;
}

void PageWidgets::askNumber(QWidget *page, My_lineEdit *field, const QString &title)
{
    if (!field || !g_numberkeyboard)
        return;
    // Recorded before the keypad opens, because takeNumber later finds the field through
    // g_lineedit.
    g_lineedit = field;
    g_numberkeyboard->label_show(title, field->text(), page);
    // `page` is the keypad's requester, so the keypad answers through that page's confirmString.
    PageFrame::run(g_numberkeyboard);
}

bool PageWidgets::takeNumber(QWidget *page, const QString &text, uint16_t min, uint16_t max)
{
    My_lineEdit *field = g_lineedit;
    uint16_t value = 0;
    // The field must still exist and sit in `page`'s window, so a leftover g_lineedit of another
    // page is never written.
    if (!field || field->window() != page || !NumberEntry::parseU16(text, &value, min, max))
        return false;
    // Written back in canonical form: "007" parses to 7 and is shown as 7.
    field->setText(QString::number(value));
    return true;
}

void PageWidgets::setTexts(QWidget *page, const Text *texts, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Text &t = texts[i];
        const QString text = GuiLanguage::text(t.zh, t.en, t.ru, t.vn, t.tw);
        // findChild searches all descendants and takes the first match. A missing name, or a
        // widget that is neither a label nor a button, is skipped.
        QWidget *w = page->findChild<QWidget *>(QString::fromLatin1(t.name));
        if (auto *l = qobject_cast<QLabel *>(w))
            TextFit::setText(l, text);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            TextFit::setText(b, text);
    }
}
