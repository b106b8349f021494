#pragma once
// The language rule every page uses: simplified Chinese (0), Russian (2),
// Vietnamese (3) and traditional Chinese (4) only when g_language has that
// value and its bit of g_lcd_lang_valid is set; every other case is English.
// Images are ":/png/" + prefix + name + ".png" with the prefixes "", "en_",
// "ru_", "vn_", "tn_".
#include <QSize>
#include <QString>

class QAbstractButton;
class QLabel;

class GuiLanguage {
public:
    enum Variant { Chinese = 0, English = 1, Russian = 2, Vietnamese = 3, Traditional = 4 };

    // The variant after the rule (0-4).
    static int variant();
    // One of five texts by the current variant.
    static QString text(const char *zh, const char *en, const char *ru, const char *vn, const char *tw);
    // Image path; `localized` adds the variant prefix.
    static QString png(const QString &name, bool localized = false);
    static QString prefix();
    // Put an image on a button (icon and icon size) or a label (pixmap,
    // scaled to the label). The path is kept in the dynamic property "png".
    static void setIcon(QAbstractButton *button, const QString &path, const QSize &size);
    static void setPixmap(QLabel *label, const QString &path);
    // Makes sure the compiled-in images are registered.
    static void initResources();
};
