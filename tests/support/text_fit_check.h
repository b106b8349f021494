#pragma once
// Finds the texts a screen clips: every label and button under a widget that
// is shown and carries text is measured with QFontMetrics in its own font
// against the rectangle its contents get (a label's contents rectangle less
// its margin; the text part of a check box or push button as the style lays
// it out), wrapped when the label wraps.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QWidget>
#include <string>
#include <vector>

struct ClippedText {
    QString widget;  // object names from the window down
    QString text;
    QRect room;      // where the text may go
    QRect need;      // what it takes there
};

inline QString widgetPath(const QWidget *w)
{
    QString path = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        path = (p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName()) +
               QLatin1Char('/') + path;
    return path;
}

// The room and the layout flags of a widget's text; false for a widget that
// shows no text of its own.
inline bool textRoom(QWidget *w, QString *text, QRect *room, int *flags)
{
    w->ensurePolished();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        *text = label->text();
        const int m = label->margin();
        *room = label->contentsRect().adjusted(m, m, -m, -m);
        *flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        return !text->isEmpty();
    }
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (!button || button->text().isEmpty())
        return false;
    *text = button->text();
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    if (qobject_cast<QCheckBox *>(button)) {
        *room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, button);
        *flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    } else {
        *room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        if (!button->icon().isNull())
            room->setLeft(room->left() + button->iconSize().width() + 4);
        *flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    }
    return true;
}

// Whether `text` laid out in `room` stays inside it: its lines are no wider
// than the room and, in height, its lines, or for a single line the ink of
// its letters where the alignment puts them (a font's line may be taller
// than the letters ever reach).
inline bool textFitsRoom(const QFontMetrics &fm, const QRect &room, int flags, const QString &text)
{
    const QRect lines = fm.boundingRect(room, flags, text);
    if (lines.width() > room.width())
        return false;
    if (lines.height() <= room.height())
        return true;
    const bool oneLine = !text.contains(QLatin1Char('\n')) &&
                         fm.boundingRect(room, flags & ~Qt::TextWordWrap, text).height() == lines.height();
    if (!oneLine)
        return false;
    const QRect ink = fm.tightBoundingRect(text).translated(0, lines.top() + fm.ascent());
    return ink.top() >= room.top() && ink.bottom() <= room.bottom();
}

// A label that shows rich text: its text laid out as a document in the
// label's font, unwrapped unless the label wraps.
inline bool richLabel(QWidget *w)
{
    auto *label = qobject_cast<QLabel *>(w);
    return label && (label->textFormat() == Qt::RichText ||
                     (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())));
}

inline QRect richNeed(QLabel *label, const QRect &room)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(label->font());
    doc.setHtml(label->text());
    if (label->wordWrap())
        doc.setTextWidth(room.width());
    const QSizeF size(label->wordWrap() ? doc.size().width() : doc.idealWidth(), doc.size().height());
    return QRect(room.topLeft(), QSize(int(size.width() + 0.999), int(size.height() + 0.999)));
}

// The texts under `root` (itself included) that do not fit their room.
inline std::vector<ClippedText> clippedTexts(QWidget *root)
{
    std::vector<ClippedText> out;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        QString text;
        QRect room;
        int flags = 0;
        if (!textRoom(w, &text, &room, &flags))
            continue;
        if (richLabel(w)) {
            const QRect need = richNeed(qobject_cast<QLabel *>(w), room);
            if (need.width() > room.width() || need.height() > room.height())
                out.push_back({widgetPath(w), text, room, need});
            continue;
        }
        if (!textFitsRoom(QFontMetrics(w->font()), room, flags, text))
            out.push_back({widgetPath(w), text, room, QFontMetrics(w->font()).boundingRect(room, flags, text)});
    }
    return out;
}

// "<widget> "<text>" needs WxH, has WxH", for failure messages.
inline std::string describe(const ClippedText &c)
{
    return QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
        .arg(c.widget, c.text)
        .arg(c.need.width())
        .arg(c.need.height())
        .arg(c.room.width())
        .arg(c.room.height())
        .toStdString();
}
