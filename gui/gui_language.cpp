/*
 * Picks the display language from g_language and the g_lcd_lang_valid bit mask, and uses it to
 * choose texts and image paths for the pages. variant() is the one place the decision is made;
 * text() and prefix() map its result. png() builds the resource path, and setIcon and setPixmap
 * register the compiled-in images before loading that path.
 */
#include "gui/gui_language.h"

#include "core/global.h"
#include "resources/k48_images.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVariant>

int GuiLanguage::variant()
{
    const uint32_t lang = g_language.load();
    const uint32_t mask = g_lcd_lang_valid.load();
    switch (lang) {
    case 0:
    case 2:
    case 3:
    case 4:
        // A language counts only if its bit in the mask is set. g_language 2 gives Russian with
        // mask 0b101, but English with mask 0b001. The value 1 and any unknown value fall to
        // English.
        return (mask & (1u << lang)) ? int(lang) : English;
    default:
        return English;
    }
}

QString GuiLanguage::text(const char *zh, const char *en, const char *ru, const char *vn, const char *tw)
{
    switch (variant()) {
    case Chinese: return QString::fromUtf8(zh);
    case Russian: return QString::fromUtf8(ru);
    case Vietnamese: return QString::fromUtf8(vn);
    case Traditional: return QString::fromUtf8(tw);
    default: return QString::fromUtf8(en);
    }
}

QString GuiLanguage::prefix()
{
    switch (variant()) {
    case Chinese: return QString();
    case Russian: return QStringLiteral("ru_");
    case Vietnamese: return QStringLiteral("vn_");
    case Traditional: return QStringLiteral("tn_");
    default: return QStringLiteral("en_");
    }
}

QString GuiLanguage::png(const QString &name, bool localized)
{
    // With Russian, png("update", true) gives ":/png/ru_update.png"; without localized the result
    // is ":/png/update.png".
    return QStringLiteral(":/png/") + (localized ? prefix() : QString()) + name + QStringLiteral(".png");
}

void GuiLanguage::setIcon(QAbstractButton *button, const QString &path, const QSize &size)
{
    if (!button)
        return;
    // The images are registered before the QIcon is built, so that the ":/png/" path can be found.
    initResources();
    button->setIcon(QIcon(path));
    button->setIconSize(size);
    button->setProperty("png", path);
}

void GuiLanguage::setPixmap(QLabel *label, const QString &path)
{
    if (!label)
        return;
    initResources();
    label->setPixmap(QPixmap(path));
    label->setScaledContents(true);
    label->setProperty("png", path);
}

void GuiLanguage::initResources()
{
    k48_init_images();
}
