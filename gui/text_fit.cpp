#include "gui/text_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QVariant>
#include <functional>

namespace {

// The widget's own style sheet and wrap, kept beside what fitting set, so a
// later fit starts from them again (and takes a sheet set since as its own).
const char kOwnSheet[] = "textFitOwnSheet";
const char kSetSheet[] = "textFitSetSheet";
const char kOwnWrap[] = "textFitOwnWrap";
const char kSetWrap[] = "textFitSetWrap";
const char kOwnFont[] = "textFitOwnFont";  // set while the font is narrowed

QString ownSheet(QWidget *w)
{
    const QVariant set = w->property(kSetSheet);
    if (set.isValid() && set.toString() == w->styleSheet())
        return w->property(kOwnSheet).toString();
    return w->styleSheet();
}

bool ownWrap(QLabel *label)
{
    const QVariant set = label->property(kSetWrap);
    if (set.isValid() && set.toBool() == label->wordWrap())
        return label->property(kOwnWrap).toBool();
    return label->wordWrap();
}

void setSheet(QWidget *w, const QString &own, const QString &sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
    w->setProperty(kOwnSheet, own);
    w->setProperty(kSetSheet, sheet);
}

void setWrap(QLabel *label, bool own, bool wrap)
{
    if (label->wordWrap() != wrap)
        label->setWordWrap(wrap);
    label->setProperty(kOwnWrap, own);
    label->setProperty(kSetWrap, wrap);
}

// The own sheet with the font size overridden.
QString sheetWithSize(const QString &own, int px)
{
    const QString size = QStringLiteral("font-size: %1px;").arg(px);
    if (own.contains(QLatin1Char('{')))
        return own + QStringLiteral("\n* { ") + size + QStringLiteral(" }");
    const QString trimmed = own.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char(';')))
        return trimmed + size;
    return trimmed + QLatin1Char(';') + size;
}

QString plainDisplayedText(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        return rich ? QString() : label->text();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    return QString();
}

// Where the text is drawn, as the widget lays it out.
QRect textRoom(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const int m = label->margin();
        return label->contentsRect().adjusted(m, m, -m, -m);
    }
    auto *button = static_cast<QAbstractButton *>(w);
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    if (qobject_cast<QCheckBox *>(button))
        return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, button);
    QRect r = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    if (!button->icon().isNull())
        r.setLeft(r.left() + button->iconSize().width() + 4);
    return r;
}

int textFlags(QWidget *w, bool wrap)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return int(label->alignment()) | (wrap ? int(Qt::TextWordWrap) : 0);
    if (qobject_cast<QCheckBox *>(w))
        return Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    return Qt::AlignCenter | Qt::TextShowMnemonic;
}

// The text's lines are no wider than the room, and no taller; a single line
// may be taller as long as the letters themselves, placed by the alignment,
// stay inside (some fonts' lines reach far above and below their letters).
bool fits(const QFont &font, const QRect &room, int flags, const QString &text)
{
    const QFontMetrics fm(font);
    const QRect need = fm.boundingRect(room, flags, text);
    if (need.width() > room.width())
        return false;
    if (need.height() <= room.height())
        return true;
    const bool oneLine = !text.contains(QLatin1Char('\n')) &&
                         fm.boundingRect(room, flags & ~Qt::TextWordWrap, text).height() == need.height();
    if (!oneLine)
        return false;
    const int baseline = need.top() + fm.ascent();
    const QRect ink = fm.tightBoundingRect(text).translated(0, baseline);
    return ink.top() >= room.top() && ink.bottom() <= room.bottom();
}

enum class Fit { No, AsIs, Wrapped };

struct Choice {
    int px;
    int stretch;  // 0: the font's own width
    bool wrap;
};

// How to draw a text that does not fit in its own font: first a smaller size
// down to two thirds of the own size, then a narrower face from the own size
// down, then the sizes below two thirds; the smallest size when nothing fits.
// `fitsAt(px, stretch)` tells whether and how the text fits so.
Choice choose(int ownPx, bool ownWrap, const std::function<Fit(int, int)> &fitsAt)
{
    const auto take = [&](int px, int stretch, Choice *c) {
        const Fit f = fitsAt(px, stretch);
        *c = {px, stretch, f == Fit::Wrapped || (f == Fit::AsIs && ownWrap)};
        return f != Fit::No;
    };
    Choice c{};
    const int floor = qMax(int(TextFit::kMinPixelSize), (ownPx * 2 + 2) / 3);
    for (int px = ownPx - 1; px >= floor; --px)
        if (take(px, 0, &c))
            return c;
    for (int px = ownPx; px >= TextFit::kMinPixelSize; --px)
        for (int stretch : {QFont::SemiCondensed, QFont::Condensed, QFont::ExtraCondensed})
            if (take(px, stretch, &c))
                return c;
    for (int px = floor - 1; px >= TextFit::kMinPixelSize; --px)
        if (take(px, 0, &c))
            return c;
    return {int(TextFit::kMinPixelSize), 0, ownWrap};
}

} // namespace

QString TextFit::shown(const QString &text)
{
    const QChar softHyphen(0x00AD);
    QString out = text;
    while (out.endsWith(softHyphen))
        out.chop(1);
    return out;
}

void TextFit::setText(QLabel *label, const QString &text)
{
    label->setText(shown(text));
    fit(label);
}

void TextFit::setText(QAbstractButton *button, const QString &text)
{
    button->setText(shown(text));
    fit(button);
}

void TextFit::fit(QWidget *widget)
{
    auto *label = qobject_cast<QLabel *>(widget);
    if (!label && !qobject_cast<QAbstractButton *>(widget))
        return;
    // Back to the widget's own font, style sheet and wrap first.
    if (widget->property(kOwnFont).isValid()) {
        widget->setFont(widget->property(kOwnFont).value<QFont>());
        widget->setProperty(kOwnFont, QVariant());
    }
    const QString sheet = ownSheet(widget);
    const bool wrap = label ? ownWrap(label) : false;
    setSheet(widget, sheet, sheet);
    if (label)
        setWrap(label, wrap, wrap);
    widget->ensurePolished();
    const QString text = plainDisplayedText(widget);
    if (text.isEmpty())
        return;
    const QFont own = widget->font();
    const QRect room = textRoom(widget);
    // Wrapping is tried where the label does not wrap of itself and the text
    // has places to break; the room's height decides whether it helps.
    const bool mayWrap = label && !wrap && text.contains(QLatin1Char(' '));
    const int ownPx = QFontInfo(own).pixelSize();
    const auto fitsAt = [&](int px, int stretch) {
        QFont f = own;
        if (px != ownPx)
            f.setPixelSize(px);
        if (stretch)
            f.setStretch(stretch);
        if (fits(f, room, textFlags(widget, wrap), text))
            return Fit::AsIs;
        if (mayWrap && fits(f, room, textFlags(widget, true), text))
            return Fit::Wrapped;
        return Fit::No;
    };
    const Fit asIs = fitsAt(ownPx, 0);
    if (asIs == Fit::AsIs)
        return;
    const Choice choice = asIs == Fit::Wrapped ? Choice{ownPx, 0, true} : choose(ownPx, wrap, fitsAt);
    if (label)
        setWrap(label, wrap, choice.wrap);
    // A size the style sheet gives is changed there (the sheet would win over
    // the widget's font); everything else through the widget's font.
    const bool sheetSize = sheet.contains(QLatin1String("font"));
    if (sheetSize && choice.px != ownPx)
        setSheet(widget, sheet, sheetWithSize(sheet, choice.px));
    if (!sheetSize || choice.stretch) {
        QFont f = own;
        if (!sheetSize && choice.px != ownPx)
            f.setPixelSize(choice.px);
        if (choice.stretch)
            f.setStretch(choice.stretch);
        widget->setFont(f);
        widget->setProperty(kOwnFont, own);
    }
}

void TextFit::fitAll(QWidget *root)
{
    fit(root);
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *w : children)
        fit(w);
}
