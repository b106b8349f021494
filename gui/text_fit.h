#pragma once
// Fits a text into the box its page gives it. The box keeps its place and
// size; a text that does not fit in the widget's own font is wrapped, where
// the box is tall enough for the lines, or drawn in the largest smaller font
// that fits (down to two thirds of the own size before a narrower face of the
// font is taken; never below kMinPixelSize). A later text starts again from the
// widget's own font, so a short text is never left small.
//
// A text that ends in a soft hyphen is shown without it: Qt would draw the
// mark as a visible "-" at the end of the line.
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

class TextFit {
public:
    static constexpr int kMinPixelSize = 8;

    // Sets the text (without a closing soft hyphen) and fits it.
    static void setText(QLabel *label, const QString &text);
    static void setText(QAbstractButton *button, const QString &text);
    // The text as it is shown: a closing soft hyphen (U+00AD) dropped.
    static QString shown(const QString &text);
    // Fits the text a label or button shows now; other widgets are left alone.
    static void fit(QWidget *widget);
    // Fits every label and button under `root` (itself included).
    static void fitAll(QWidget *root);
};
