#pragma once
// Small widgets the source, crop and EDID pages build in code: the blue
// border open at the bottom around a chosen input, flat buttons laid over
// tiles and boxes, plain-text labels, the summary box of an input or crop
// (dot, type icon, name and size lines, a button over it), and the number
// entry on the shared keypad for one of a page's own fields.
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstddef>
#include <cstdint>

class My_lineEdit;
class QFont;
class QFrame;
class QLabel;
class QObject;
class QPushButton;
class QWidget;

class PageWidgets {
public:
    // The widget's font at `size` points.
    static QFont points(const QWidget *w, int size);
    static QString openBorder();
    // White text: the style of most labels and titles.
    static constexpr char kWhiteText[] = "color: rgb(255, 255, 255);";
    // A flat, focus-less button that shows nothing of its own.
    static QPushButton *flatButton(QWidget *parent, const QString &name, const QRect &r);
    // The same with a picture of 50 x 50.
    static QPushButton *imageButton(QWidget *parent, const QString &name, const QString &png, const QRect &r);
    // A focus-less push button with its own style.
    static QPushButton *button(QWidget *parent, const QString &name, const QRect &r, const QString &style = QString());
    // A thin line: a frame filled with `colour`.
    static QFrame *line(QWidget *parent, const QString &name, const QRect &r, const QString &colour);
    // A label that shows its text as plain text (names come from files).
    static QLabel *plainLabel(QWidget *parent, const QString &name, const QRect &r, const QString &style);

    // The input row of the crop and EDID pages: column k (0..5) stands for
    // input kColumnInput[k] (HDMI1 ... HDMI4, DVI, EXT).
    static constexpr int kColumnInput[6] = {2, 3, 4, 5, 1, 0};
    // Puts the inputs' pictures on `pictures` (in column order) and makes the
    // mark open at the bottom, over column 0 and under everything else.
    static QFrame *inputRow(QWidget *page, QLabel *const pictures[6], const QString &markName);
    // Six flat buttons "0" ... "5" over the columns, into `buttons`.
    static void columnButtons(QWidget *page, QPushButton *buttons[6]);
    // The column a column button stands for (its name), -1 for anything else.
    static int columnOf(const QObject *button);
    // The mark's place over column k.
    static QRect markAt(int column) { return QRect(20 + 130 * column, 68, 120, 85); }

    // The summary box of the crop and EDID pages, 220 x 90 with its top left
    // corner at `at` - (10, 15): its lines named `nameObject` and `sizeObject`
    // and the button over it named `buttonObject`.
    struct Box {
        QLabel *name;
        QLabel *size;
        QPushButton *button;
    };
    static Box summaryBox(QWidget *parent, QPoint at, bool dvi, const QFont &font, const QString &nameObject,
                          const QString &sizeObject, const QString &buttonObject);

    // The tile of window `window` (0..5) in slot `slot` of a window strip:
    // the window number centred on the window's colour, with its text label
    // (into *text) and its green dot.
    static QLabel *windowTile(QWidget *strip, int window, int slot, QLabel **text);

    // The looks of a group of tab or choice buttons: the selected one and
    // the one it replaces.
    static QString selectedStyle();
    static QString deselectedStyle();
    // Gives `from` (when set) the deselected look and `to` the selected one.
    static void moveSelection(QPushButton *from, QPushButton *to);
    // A radio choice drawn with images: checked or unchecked at 32 x 32.
    static void setRadio(QPushButton *button, bool checked);

    // A button under a form (Cancel, OK, Delete): white text and border,
    // hidden until the form opens.
    static QPushButton *formButton(QWidget *page, const QString &name);

    // One text of a page in the five languages, by the object's name.
    struct Text {
        const char *name, *zh, *en, *ru, *vn, *tw;
    };
    // Sets each named label's or button's text in the current language
    // (fitted to its box).
    template <size_t N>
    static void setTexts(QWidget *page, const Text (&texts)[N])
    {
        setTexts(page, texts, N);
    }
    static void setTexts(QWidget *page, const Text *texts, size_t count);

    // Opens the shared keypad for `field` of `page` (the keypad answers
    // `page` only).
    static void askNumber(QWidget *page, My_lineEdit *field, const QString &title);
    // The keypad's answer for the field being edited: put into it when the
    // field is one of `page`'s and `text` is a number in [min, max]; false,
    // and the field unchanged, otherwise.
    static bool takeNumber(QWidget *page, const QString &text, uint16_t min, uint16_t max);
};
