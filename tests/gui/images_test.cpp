// Every image the shell's pages name is compiled in, in every language
// variant they use, at a size that stays legible where it is shown.
#include "gui_fixture.h"

#include "gui/gui_language.h"

#include <QImage>
#include <QPainter>

namespace {

class ImagesTest : public GuiTest {};

// The picture `name` in language variant v (zh, en, ru, vn, tw).
QString variantPath(const char *name, int v)
{
    static const char *const prefixes[5] = {"", "en_", "ru_", "vn_", "tn_"};
    GuiLanguage::initResources();
    return QStringLiteral(":/png/%1%2.png").arg(QLatin1String(prefixes[v]), QLatin1String(name));
}

TEST_F(ImagesTest, LanguageVariantsExistAtTheirButtonSizes)
{
    struct Case {
        const char *name;
        QSize size[5];  // zh, en, ru, vn, tw
    } cases[] = {
        {"machinestate", {{104, 149}, {88, 132}, {184, 165}, {104, 149}, {104, 149}}},
        {"inputchoose", {{104, 149}, {184, 132}, {184, 165}, {184, 165}, {104, 149}}},
        {"custommode", {{104, 149}, {142, 132}, {104, 149}, {104, 149}, {104, 149}}},
        {"option", {{104, 149}, {94, 132}, {184, 165}, {104, 149}, {104, 149}}},
        {"uncall", {{44, 62}, {66, 62}, {75, 62}, {44, 62}, {44, 62}}},
        {"call", {{44, 62}, {66, 62}, {75, 62}, {44, 62}, {44, 62}}},
        {"unsave", {{44, 62}, {50, 62}, {75, 62}, {44, 62}, {44, 62}}},
        {"save", {{44, 62}, {50, 62}, {75, 62}, {44, 62}, {44, 62}}},
        {"closeled", {{44, 62}, {43, 62}, {44, 62}, {44, 62}, {44, 62}}},
        {"uncloseled", {{44, 62}, {43, 62}, {44, 62}, {44, 62}, {44, 62}}},
        {"unslience", {{44, 62}, {52, 62}, {44, 62}, {44, 62}, {44, 62}}},
        {"slience", {{44, 62}, {52, 62}, {44, 62}, {44, 62}, {44, 62}}},
    };
    for (const Case &c : cases) {
        for (int v = 0; v < 5; ++v) {
            const QString path = variantPath(c.name, v);
            const QImage img(path);
            ASSERT_FALSE(img.isNull()) << path.toStdString();
            EXPECT_EQ(img.size(), c.size[v]) << path.toStdString();
            // Not blank: something is drawn.
            int drawn = 0;
            for (int y = 0; y < img.height(); y += 2)
                for (int x = 0; x < img.width(); x += 2)
                    drawn += qAlpha(img.pixel(x, y)) > 0;
            EXPECT_GT(drawn, 40) << path.toStdString();
        }
    }
}

// Rows of `img` from row `top` down, laid over the dark strip colour, that
// hold near-white pixels: the height of a text's ink.
int inkRows(const QImage &img, int top)
{
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(QColor(33, 36, 53));
    QPainter(&flat).drawImage(0, 0, img);
    int first = -1, last = -1;
    for (int y = top; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = flat.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The ink height of `text` drawn white in bold at `px` pixels in the font the
// variant's captions use.
int inkRowsAt(const QString &text, int variant, int px)
{
    QFont f;
    QStringList families;
    if (variant == 4)
        families << QStringLiteral("Noto Sans CJK TC");
    if (variant == 0 || variant == 4)
        families << QStringLiteral("Noto Sans CJK SC");
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("Noto Sans CJK SC");
    f.setFamilies(families);
    f.setPixelSize(px);
    f.setBold(true);
    QImage img(300, 3 * px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, px, 300, 2 * px), Qt::AlignCenter, text);
    p.end();
    return inkRows(img, 0);
}

// The tool strip's pictures carry their caption at 11 pixels or more: ink
// at least as tall as the same words drawn at 11 pixels (a narrower face is
// fine, a smaller size is not).
TEST_F(ImagesTest, ToolStripCaptionsAreLegible)
{
    struct Case {
        const char *name;
        const char *caption[5];  // zh, en, ru, vn, tw
    } cases[] = {
        {"uncall", {"调用", "Load", "Загрузка", "Gọi", "調用"}},
        {"call", {"调用", "Load", "Загрузка", "Gọi", "調用"}},
        {"unsave", {"保存", "Save", "Сохранить", "Lưu", "保存"}},
        {"save", {"保存", "Save", "Сохранить", "Lưu", "保存"}},
        {"uncloseled", {"黑屏", "Black", "Черный", "Tắt", "黑屏"}},
        {"closeled", {"黑屏", "Black", "Черный", "Tắt", "黑屏"}},
        {"unslience", {"声音", "Sound", "Звук", "Âm", "聲音"}},
        {"slience", {"静音", "Mute", "Звук", "Âm", "靜音"}},
    };
    for (const Case &c : cases) {
        for (int v = 0; v < 5; ++v) {
            const QString path = variantPath(c.name, v);
            const QImage img(path);
            ASSERT_FALSE(img.isNull()) << path.toStdString();
            const int want = inkRowsAt(QString::fromUtf8(c.caption[v]), v, 11);
            ASSERT_GT(want, 5) << c.caption[v];
            // The caption lies below the icon, in the lowest third.
            EXPECT_GE(inkRows(img, img.height() * 2 / 3 + 1), want) << path.toStdString() << " " << c.caption[v];
        }
    }
}

TEST_F(ImagesTest, PlainImagesExist)
{
    const char *const names[] = {"back", "lock", "unlock", "tools", "ip", "pointer", "mode_exist", "mode_blank",
                                 "warning", "LED", "bright", "contrast", "volume_open", "volume_close", "menu_status",
                                 "freeze", "delete", "check_180", "update", "HDMI", "DVI", "HDMI13", "HDMI13_lv",
                                 "HDMI20", "HDMI20_lv", "extlv", "dvilv", "state_on", "state_off", "menu", "previous",
                                 "next", "add", "button_on", "button_off", "page_change", "mirror1_on", "mirror2_on",
                                 "mirror3_on", "mirror4_on", "mirror1_off", "mirror2_off", "mirror3_off", "mirror4_off"};
    GuiLanguage::initResources();
    for (const char *n : names) {
        const QImage img(GuiLanguage::png(QString::fromLatin1(n)));
        ASSERT_FALSE(img.isNull()) << n;
        EXPECT_GE(img.width(), 32) << n;
        EXPECT_GE(img.height(), 32) << n;
    }
    // The picture sizes the pages show them at are never larger than drawn.
    EXPECT_GE(QImage(GuiLanguage::png(QStringLiteral("check_180"))).width(), 100);
    EXPECT_GE(QImage(GuiLanguage::png(QStringLiteral("update"))).width(), 128);
    EXPECT_GE(QImage(GuiLanguage::png(QStringLiteral("menu_status"))).width(), 65);
}

TEST_F(ImagesTest, LanguageRule)
{
    struct Case {
        int language;
        uint32_t mask;
        const char *prefix;
        const char *text;
    } cases[] = {{0, 0x01, "", "zh"},    {0, 0x1E, "en_", "en"}, {1, 0x00, "en_", "en"}, {2, 0x04, "ru_", "ru"},
                 {2, 0x1B, "en_", "en"}, {3, 0x08, "vn_", "vn"}, {4, 0x10, "tn_", "tw"}, {4, 0x0F, "en_", "en"},
                 {5, 0x1F, "en_", "en"}, {255, 0x1FFFF, "en_", "en"}};
    for (const Case &c : cases) {
        g_language = c.language;
        g_lcd_lang_valid = c.mask;
        EXPECT_EQ(GuiLanguage::prefix(), QString::fromLatin1(c.prefix)) << c.language << " " << c.mask;
        EXPECT_EQ(GuiLanguage::text("zh", "en", "ru", "vn", "tw"), QString::fromLatin1(c.text));
    }
}

} // namespace
