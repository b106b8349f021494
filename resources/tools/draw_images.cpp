// Draws every image of the touch screen (":/png/<name>.png") with QPainter and
// writes them, with the resource list for rcc, into the folder given as the
// only argument. The pictures are simple flat drawings made for this product:
// an icon and, for the menu and tool-strip buttons, the caption in the
// language of the variant ("" simplified Chinese, "en_", "ru_", "vn_", "tn_").
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// The shared palette: icons take their stroke colour as a parameter, while these fixed colours
// fill highlights, toggles, status marks and warning shapes.
const QColor kWhite(255, 255, 255);
const QColor kBlue(71, 119, 255);
const QColor kGreen(0, 214, 91);
const QColor kGrey(150, 152, 165);
const QColor kDark(33, 36, 53);
const QColor kYellow(255, 196, 0);
const QColor kRed(235, 64, 52);

// Names of the images saved so far, in drawing order; writeQrc turns each into one resource entry,
// so only files that were written get listed.
QStringList g_written;
// Output folder, set by main from its argument before any drawing; save and writeQrc both build
// their paths from it.
QString g_outDir;

using Draw = std::function<void(QPainter &, const QRectF &)>;

// Builds the caption font as a family fallback list. Variant 4 asks for the traditional CJK face
// first and variant 0 the simplified one, and every variant ends with DejaVu Sans and then the
// simplified CJK face, so Latin and Cyrillic text and any CJK glyphs still find a font. Pixel
// size, not point size, keeps captions tied to the image size.
QFont captionFont(int variant, int pixelSize, bool bold = true)
{
    QFont f;
    QStringList families;
    if (variant == 4)
        families << QStringLiteral("Noto Sans CJK TC") << QStringLiteral("Noto Sans CJK SC");
    else if (variant == 0)
        families << QStringLiteral("Noto Sans CJK SC");
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("Noto Sans CJK SC");
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Reports whether text fits r when word-wrapped and centred, the same way fitText draws it.
bool textFits(const QFont &f, const QRectF &r, const QString &text)
{
    QFontMetricsF fm(f);
    const QRectF need = fm.boundingRect(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    // Word wrap cannot break a single word, so a word wider than r would stick out even though the
    // wrapped box seems to fit; any such word fails the test at once.
    for (const QString &w : text.split(QLatin1Char(' ')))
        if (fm.horizontalAdvance(w) > r.width())
            return false;
    // Both the wrapped height and the wrapped width must stay inside r.
    return need.height() <= r.height() && need.width() <= r.width();
}

// The largest font in which `text` fits `r` (word wrap allowed). Down to
// kLegible pixels the size shrinks first; then a narrower face of the font
// is tried from the largest size down before the size goes below kLegible.
QFont fittingFont(const QRectF &r, const QString &text, int variant, int maxPixel)
{
    // Worked example with maxPixel 13: the first loop tries the regular face at 13, 12 and 11; if
    // none fits, the second loop tries SemiCondensed then Condensed from 13 down to 7, and adds
    // the regular face only from 10 down. When maxPixel is below 11, the first loop tries maxPixel
    // alone.
    constexpr int kLegible = 11;
    const int legible = qMin(maxPixel, kLegible);
    for (int px = maxPixel; px >= legible; --px)
        if (textFits(captionFont(variant, px), r, text))
            return captionFont(variant, px);
    // This loop stops at 7; the size 6 is left for the final fallback.
    for (int px = maxPixel; px > 6; --px) {
        for (int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
            QFont f = captionFont(variant, px);
            f.setStretch(stretch);
            if (textFits(f, r, text))
                return f;
        }
        // Below the legible size the regular face is checked after both narrow faces of the same
        // size, so a narrow face at a larger size wins over a smaller regular one.
        if (px < legible && textFits(captionFont(variant, px), r, text))
            return captionFont(variant, px);
    }
    // Nothing fitted: the 6-pixel regular face is returned without a fit check, so the text may
    // extend beyond r.
    return captionFont(variant, 6);
}

// Writes `text` into `r` in the largest font that fits.
void fitText(QPainter &p, const QRectF &r, const QString &text, int variant, int maxPixel, const QColor &c)
{
    // The alignment and wrap flags match the ones textFits measured with, so the chosen size holds
    // for what is drawn.
    p.setFont(fittingFont(r, text, variant, maxPixel));
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// Writes <outDir>/png/<name>.png. A failed write ends the program with status 1, so writeQrc never
// runs on a partial set; the name is recorded only after the file exists.
void save(const QString &name, const QImage &img)
{
    const QString file = g_outDir + QStringLiteral("/png/") + name + QStringLiteral(".png");
    if (!img.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        std::exit(1);
    }
    g_written << name;
}

QImage canvas(int w, int h)
{
    // Premultiplied ARGB filled fully transparent lets every untouched pixel show the screen's
    // background behind the picture.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Creates a w x h transparent canvas, lets draw paint into all of it with antialiasing on, and
// saves it under name. draw runs before image returns, so lambdas that capture locals by reference
// still see them.
void image(const QString &name, int w, int h, const Draw &draw)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(0, 0, w, h));
    // Ends painting so every stroke is in the image before it is written out.
    p.end();
    save(name, img);
}

// Round caps and joins give the thick, scaled strokes of the icons rounded ends and bends.
QPen pen(const QColor &c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// --- icon drawings, each inside the given square ---------------------------

void iconMonitor(QPainter &p, const QRectF &r, const QColor &c)
{
    // Every coordinate is a fraction of the square's side s, so one drawing serves every icon
    // size; at s = 64 the pen is about 4.5 pixels wide.
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.07));
    p.setBrush(Qt::NoBrush);
    // The screen spans 80 percent of the width and 55 percent of the height; the stand runs from
    // its lower edge to 0.82 s and the foot sits at 0.85 s.
    QRectF scr(r.x() + s * 0.1, r.y() + s * 0.15, s * 0.8, s * 0.55);
    p.drawRoundedRect(scr, s * 0.05, s * 0.05);
    p.drawLine(QPointF(r.center().x(), scr.bottom()), QPointF(r.center().x(), r.y() + s * 0.82));
    p.drawLine(QPointF(r.x() + s * 0.3, r.y() + s * 0.85), QPointF(r.x() + s * 0.7, r.y() + s * 0.85));
    // A pulse trace across the screen: flat, a peak near the top, a dip near the bottom, flat
    // again.
    QPolygonF pulse;
    pulse << QPointF(scr.left() + s * 0.08, scr.center().y()) << QPointF(scr.left() + s * 0.25, scr.center().y())
          << QPointF(scr.left() + s * 0.33, scr.top() + s * 0.1) << QPointF(scr.left() + s * 0.43, scr.bottom() - s * 0.1)
          << QPointF(scr.left() + s * 0.52, scr.center().y()) << QPointF(scr.right() - s * 0.08, scr.center().y());
    p.drawPolyline(pulse);
}

void iconInput(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.07));
    p.setBrush(Qt::NoBrush);
    // A box on the right with an arrow entering it from the left; the shaft ends at 0.62 s, inside
    // the box that starts at 0.42 s.
    p.drawRoundedRect(QRectF(r.x() + s * 0.42, r.y() + s * 0.15, s * 0.48, s * 0.7), s * 0.06, s * 0.06);
    p.drawLine(QPointF(r.x() + s * 0.08, r.center().y()), QPointF(r.x() + s * 0.62, r.center().y()));
    p.drawLine(QPointF(r.x() + s * 0.5, r.center().y() - s * 0.12), QPointF(r.x() + s * 0.62, r.center().y()));
    p.drawLine(QPointF(r.x() + s * 0.5, r.center().y() + s * 0.12), QPointF(r.x() + s * 0.62, r.center().y()));
}

void iconLayers(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.06));
    // Drawn bottom to top so each upper diamond covers the one beneath; the lower two are filled
    // with the dark background colour to hide the outlines they overlap, and only the top one gets
    // the icon colour. The centres sit at 0.25, 0.43 and 0.61 of s.
    for (int i = 2; i >= 0; --i) {
        const qreal y = r.y() + s * (0.25 + 0.18 * i);
        QPolygonF d;
        d << QPointF(r.center().x(), y - s * 0.15) << QPointF(r.right() - s * 0.1, y)
          << QPointF(r.center().x(), y + s * 0.15) << QPointF(r.x() + s * 0.1, y);
        p.setBrush(i == 0 ? QBrush(c) : QBrush(kDark));
        p.drawPolygon(d);
    }
}

void iconGear(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    const QPointF m = r.center();
    QPainterPath path;
    const int teeth = 8;
    // Sixteen segments of π/8 alternate between the outer radius 0.42 s and the inner 0.32 s: i =
    // 0 is a tooth top from 0 to 22.5 degrees, i = 1 the gap from 22.5 to 45 degrees. Joining each
    // segment's start to the previous end draws the radial tooth flanks, giving eight teeth.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth;
        const qreal a1 = ((i + 1) * M_PI) / teeth;
        const qreal rad = (i % 2 == 0) ? s * 0.42 : s * 0.32;
        QPointF p0(m.x() + rad * qCos(a0), m.y() + rad * qSin(a0));
        QPointF p1(m.x() + rad * qCos(a1), m.y() + rad * qSin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    // With the odd-even rule the inner circle, lying inside the outline, becomes a hole instead of
    // being filled.
    path.addEllipse(m, s * 0.13, s * 0.13);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void iconFolderArrow(QPainter &p, const QRectF &r, const QColor &c, bool out)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.07));
    p.setBrush(Qt::NoBrush);
    QPolygonF f;
    f << QPointF(r.x() + s * 0.08, r.y() + s * 0.3) << QPointF(r.x() + s * 0.35, r.y() + s * 0.3)
      << QPointF(r.x() + s * 0.42, r.y() + s * 0.4) << QPointF(r.right() - s * 0.08, r.y() + s * 0.4)
      << QPointF(r.right() - s * 0.08, r.bottom() - s * 0.12) << QPointF(r.x() + s * 0.08, r.bottom() - s * 0.12);
    p.drawPolygon(f);
    const qreal cx = r.center().x();
    const qreal y0 = r.y() + s * 0.5, y1 = r.bottom() - s * 0.25;
    p.drawLine(QPointF(cx, y0), QPointF(cx, y1));
    // With out set the arrowhead sits at the upper end y0, so the arrow points up out of the
    // folder; otherwise it sits at y1 and points down into it.
    if (out) {
        p.drawLine(QPointF(cx - s * 0.12, y0 + s * 0.12), QPointF(cx, y0));
        p.drawLine(QPointF(cx + s * 0.12, y0 + s * 0.12), QPointF(cx, y0));
    } else {
        p.drawLine(QPointF(cx - s * 0.12, y1 - s * 0.12), QPointF(cx, y1));
        p.drawLine(QPointF(cx + s * 0.12, y1 - s * 0.12), QPointF(cx, y1));
    }
}

void iconDisk(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.07));
    p.setBrush(Qt::NoBrush);
    QPolygonF d;
    // Five corners with the top right one cut off; the two rectangles are the shutter at the top
    // and the label lower down.
    d << QPointF(r.x() + s * 0.12, r.y() + s * 0.12) << QPointF(r.right() - s * 0.25, r.y() + s * 0.12)
      << QPointF(r.right() - s * 0.12, r.y() + s * 0.25) << QPointF(r.right() - s * 0.12, r.bottom() - s * 0.12)
      << QPointF(r.x() + s * 0.12, r.bottom() - s * 0.12);
    p.drawPolygon(d);
    p.drawRect(QRectF(r.x() + s * 0.3, r.y() + s * 0.12, s * 0.35, s * 0.22));
    p.drawRect(QRectF(r.x() + s * 0.25, r.y() + s * 0.55, s * 0.5, s * 0.33));
}

void iconLedPanel(QPainter &p, const QRectF &r, const QColor &c, bool lit, bool slash)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.06));
    p.setBrush(Qt::NoBrush);
    QRectF b(r.x() + s * 0.1, r.y() + s * 0.18, s * 0.8, s * 0.64);
    p.drawRoundedRect(b, s * 0.04, s * 0.04);
    p.setPen(Qt::NoPen);
    // Twelve dots in a 4 x 3 grid, each at the centre of its cell of the panel; lit dots are
    // yellow, unlit ones a darker shade of the icon colour.
    p.setBrush(lit ? QBrush(kYellow) : QBrush(c.darker(160)));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            p.drawEllipse(QPointF(b.x() + b.width() * (i + 0.5) / 4, b.y() + b.height() * (j + 0.5) / 3), s * 0.05, s * 0.05);
    // The red slash is drawn last so it crosses over the dots, from lower left to upper right.
    if (slash) {
        p.setPen(pen(kRed, s * 0.08));
        p.drawLine(QPointF(r.x() + s * 0.12, r.bottom() - s * 0.12), QPointF(r.right() - s * 0.12, r.y() + s * 0.12));
    }
}

void iconSpeaker(QPainter &p, const QRectF &r, const QColor &c, bool on)
{
    const qreal s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF sp;
    sp << QPointF(r.x() + s * 0.1, r.y() + s * 0.38) << QPointF(r.x() + s * 0.28, r.y() + s * 0.38)
       << QPointF(r.x() + s * 0.5, r.y() + s * 0.18) << QPointF(r.x() + s * 0.5, r.y() + s * 0.82)
       << QPointF(r.x() + s * 0.28, r.y() + s * 0.62) << QPointF(r.x() + s * 0.1, r.y() + s * 0.62);
    p.drawPolygon(sp);
    p.setBrush(Qt::NoBrush);
    if (on) {
        p.setPen(pen(c, s * 0.06));
        // Qt arc angles are in sixteenths of a degree: a start of -50 and a span of 100 give two
        // waves from -50 to +50 degrees, opening to the right of the speaker.
        p.drawArc(QRectF(r.x() + s * 0.38, r.y() + s * 0.3, s * 0.3, s * 0.4), -50 * 16, 100 * 16);
        p.drawArc(QRectF(r.x() + s * 0.32, r.y() + s * 0.18, s * 0.52, s * 0.64), -50 * 16, 100 * 16);
    } else {
        // Off: a red cross stands where the waves would be.
        p.setPen(pen(kRed, s * 0.07));
        p.drawLine(QPointF(r.x() + s * 0.6, r.y() + s * 0.36), QPointF(r.x() + s * 0.88, r.y() + s * 0.64));
        p.drawLine(QPointF(r.x() + s * 0.88, r.y() + s * 0.36), QPointF(r.x() + s * 0.6, r.y() + s * 0.64));
    }
}

void iconPadlock(QPainter &p, const QRectF &r, const QColor &c, bool closed)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.09));
    p.setBrush(Qt::NoBrush);
    QRectF shackle(r.x() + s * 0.28, r.y() + s * 0.1, s * 0.44, s * 0.5);
    // Closed, the shackle is the top half of its rectangle (0 to 180 degrees); open, the same arc
    // is moved 0.18 s right and 0.05 s up.
    if (closed)
        p.drawArc(shackle, 0, 180 * 16);
    else
        p.drawArc(shackle.translated(s * 0.18, -s * 0.05), 0, 180 * 16);
    // Closed, both legs reach 0.45 s, where the body starts; open, the right leg stops at 0.3 s so
    // it hangs above the body while the left one still enters it.
    if (closed) {
        p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), r.y() + s * 0.45));
        p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), r.y() + s * 0.45));
    } else {
        p.drawLine(QPointF(shackle.right() + s * 0.18, shackle.center().y() - s * 0.05), QPointF(shackle.right() + s * 0.18, r.y() + s * 0.3));
        p.drawLine(QPointF(shackle.left() + s * 0.18, shackle.center().y() - s * 0.05), QPointF(shackle.left() + s * 0.18, r.y() + s * 0.45));
    }
    // The body is painted after the shackle so it covers the ends of the legs; the dark dot is the
    // keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.x() + s * 0.18, r.y() + s * 0.45, s * 0.64, s * 0.45), s * 0.06, s * 0.06);
    p.setBrush(kDark);
    p.drawEllipse(QPointF(r.center().x(), r.y() + s * 0.64), s * 0.06, s * 0.06);
}

void iconArrow(QPainter &p, const QRectF &r, const QColor &c, int dir) // 0 left, 1 right, 2 up, 3 down
{
    const qreal s = r.width();
    // The arrow is drawn once, pointing right around the origin, and rotated into place; Qt's y
    // axis points down, so -90 degrees turns it up. save and restore keep the translation and
    // rotation out of later drawing on the same painter, as in page_change and update.
    p.save();
    p.translate(r.center());
    p.rotate(dir == 0 ? 180 : dir == 1 ? 0 : dir == 2 ? -90 : 90);
    p.setPen(pen(c, s * 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(-s * 0.32, 0), QPointF(s * 0.3, 0));
    p.drawLine(QPointF(s * 0.05, -s * 0.25), QPointF(s * 0.3, 0));
    p.drawLine(QPointF(s * 0.05, s * 0.25), QPointF(s * 0.3, 0));
    p.restore();
}

void iconChevron(QPainter &p, const QRectF &r, const QColor &c, int dir) // 2 up, 3 down
{
    const qreal s = r.width();
    p.save();
    p.translate(r.center());
    // Drawn pointing up; any dir other than 2 turns it by 180 degrees to point down.
    p.rotate(dir == 2 ? 0 : 180);
    p.setPen(pen(c, s * 0.12));
    p.drawLine(QPointF(-s * 0.3, s * 0.15), QPointF(0, -s * 0.15));
    p.drawLine(QPointF(s * 0.3, s * 0.15), QPointF(0, -s * 0.15));
    p.restore();
}

void iconGlobe(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.07));
    p.setBrush(Qt::NoBrush);
    const QPointF m = r.center();
    // An outline, a narrow ellipse as meridian, and the equator and axis lines, all within radius
    // 0.4 s.
    p.drawEllipse(m, s * 0.4, s * 0.4);
    p.drawEllipse(m, s * 0.17, s * 0.4);
    p.drawLine(QPointF(m.x() - s * 0.4, m.y()), QPointF(m.x() + s * 0.4, m.y()));
    p.drawLine(QPointF(m.x(), m.y() - s * 0.4), QPointF(m.x(), m.y() + s * 0.4));
}

void iconSun(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    const QPointF m = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(m, s * 0.2, s * 0.2);
    p.setPen(pen(c, s * 0.07));
    // Eight rays, one every 45 degrees, from 0.3 s to 0.43 s out, leaving a gap around the disc of
    // radius 0.2 s.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(m.x() + s * 0.3 * qCos(a), m.y() + s * 0.3 * qSin(a)),
                   QPointF(m.x() + s * 0.43 * qCos(a), m.y() + s * 0.43 * qSin(a)));
    }
}

void iconContrast(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    const QPointF m = r.center();
    p.setPen(pen(c, s * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, s * 0.38, s * 0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // A pie from 90 degrees over 180 degrees runs counter-clockwise from the top through the left,
    // so the left half is filled and the right half stays open.
    p.drawPie(QRectF(m.x() - s * 0.38, m.y() - s * 0.38, s * 0.76, s * 0.76), 90 * 16, 180 * 16);
}

void iconSnow(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    const QPointF m = r.center();
    p.setPen(pen(c, s * 0.08));
    // Three arms 60 degrees apart, the first vertical (π/2); each reaches 0.4 s either side of the
    // centre.
    for (int i = 0; i < 3; ++i) {
        const qreal a = i * M_PI / 3 + M_PI / 2;
        QPointF d(s * 0.4 * qCos(a), s * 0.4 * qSin(a));
        p.drawLine(m - d, m + d);
        // At 60 percent along each half-arm, two 0.12 s branches leave about 0.8 radians either
        // side of the arm; multiplying by sgn mirrors both the tip and the branches, so the other
        // end gets the same V.
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            QPointF tip = m + d * sgn * 0.6;
            QPointF e1(s * 0.12 * qCos(a + 0.8), s * 0.12 * qSin(a + 0.8));
            QPointF e2(s * 0.12 * qCos(a - 0.8), s * 0.12 * qSin(a - 0.8));
            p.drawLine(tip, tip + e1 * sgn);
            p.drawLine(tip, tip + e2 * sgn);
        }
    }
}

void iconCheck(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r.center(), s * 0.45, s * 0.45);
    // The tick is always white, whatever colour the disc has.
    p.setPen(pen(kWhite, s * 0.1));
    QPolygonF ck;
    ck << QPointF(r.x() + s * 0.27, r.y() + s * 0.52) << QPointF(r.x() + s * 0.44, r.y() + s * 0.68)
       << QPointF(r.x() + s * 0.74, r.y() + s * 0.35);
    p.drawPolyline(ck);
}

void iconWarning(QPainter &p, const QRectF &r)
{
    const qreal s = r.width();
    QPolygonF t;
    t << QPointF(r.center().x(), r.y() + s * 0.08) << QPointF(r.right() - s * 0.05, r.bottom() - s * 0.1)
      << QPointF(r.x() + s * 0.05, r.bottom() - s * 0.1);
    // The colours are fixed here: a yellow triangle with a dark mark; drawPoint with the thick
    // round-capped pen gives the round dot below the line.
    p.setPen(pen(kYellow, s * 0.06));
    p.setBrush(kYellow);
    p.drawPolygon(t);
    p.setPen(pen(kDark, s * 0.1));
    p.drawLine(QPointF(r.center().x(), r.y() + s * 0.35), QPointF(r.center().x(), r.y() + s * 0.62));
    p.drawPoint(QPointF(r.center().x(), r.y() + s * 0.76));
}

void iconDocument(QPainter &p, const QRectF &r, const QColor &c, bool filled)
{
    const qreal s = r.width();
    QPolygonF d;
    d << QPointF(r.x() + s * 0.2, r.y() + s * 0.08) << QPointF(r.right() - s * 0.35, r.y() + s * 0.08)
      << QPointF(r.right() - s * 0.2, r.y() + s * 0.23) << QPointF(r.right() - s * 0.2, r.bottom() - s * 0.08)
      << QPointF(r.x() + s * 0.2, r.bottom() - s * 0.08);
    QPen pn = pen(c, s * 0.07);
    // The unfilled form is a dashed outline only; the filled form is solid with three dark text
    // lines across it.
    if (!filled)
        pn.setStyle(Qt::DashLine);
    p.setPen(pn);
    p.setBrush(filled ? QBrush(c) : QBrush(Qt::NoBrush));
    p.drawPolygon(d);
    if (filled) {
        p.setPen(pen(kDark, s * 0.06));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(r.x() + s * 0.32, r.y() + s * (0.4 + 0.15 * i)), QPointF(r.right() - s * 0.32, r.y() + s * (0.4 + 0.15 * i)));
    }
}

void iconBackspace(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    QPolygonF b;
    // A key shape pointing left with a cross inside it.
    b << QPointF(r.x() + s * 0.05, r.center().y()) << QPointF(r.x() + s * 0.3, r.y() + s * 0.22)
      << QPointF(r.right() - s * 0.05, r.y() + s * 0.22) << QPointF(r.right() - s * 0.05, r.bottom() - s * 0.22)
      << QPointF(r.x() + s * 0.3, r.bottom() - s * 0.22);
    p.setPen(pen(c, s * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(b);
    p.drawLine(QPointF(r.x() + s * 0.45, r.y() + s * 0.37), QPointF(r.x() + s * 0.75, r.bottom() - s * 0.37));
    p.drawLine(QPointF(r.x() + s * 0.75, r.y() + s * 0.37), QPointF(r.x() + s * 0.45, r.bottom() - s * 0.37));
}

void iconConnector(QPainter &p, const QRectF &r, const QString &label, const QColor &c)
{
    // Unlike the square icons, the plug scales width and height separately, since the connector
    // images are 120 x 60.
    const qreal h = r.height();
    QPolygonF plug;
    plug << QPointF(r.x() + r.width() * 0.08, r.y() + h * 0.12) << QPointF(r.right() - r.width() * 0.08, r.y() + h * 0.12)
         << QPointF(r.right() - r.width() * 0.08, r.y() + h * 0.55) << QPointF(r.right() - r.width() * 0.2, r.bottom() - h * 0.12)
         << QPointF(r.x() + r.width() * 0.2, r.bottom() - h * 0.12) << QPointF(r.x() + r.width() * 0.08, r.y() + h * 0.55);
    p.setPen(pen(c, h * 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(plug);
    // The label uses the Latin font list (variant 1) and at most 0.4 h pixels: for a 120 x 60
    // image that is 24 pixels in an 84 x 36 box.
    fitText(p, r.adjusted(r.width() * 0.15, h * 0.2, -r.width() * 0.15, -h * 0.2), label, 1, int(h * 0.4), c);
}

void iconMirror(QPainter &p, const QRectF &r, int kind, bool on)
{
    const qreal s = r.width();
    p.setPen(Qt::NoPen);
    // On draws a blue tile, off a darker grey one, each inset 2 pixels.
    p.setBrush(on ? kBlue : kGrey.darker(130));
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), s * 0.12, s * 0.12);
    // An "F" shows which way the picture is turned.
    p.save();
    p.translate(r.center());
    // kind 1 leaves the F as it is, 2 mirrors it left to right, 3 upside down and 4 both; the
    // scale acts about the centre because of the translation before it.
    p.scale((kind == 2 || kind == 4) ? -1 : 1, (kind == 3 || kind == 4) ? -1 : 1);
    p.setPen(pen(kWhite, s * 0.1));
    p.drawLine(QPointF(-s * 0.15, -s * 0.28), QPointF(-s * 0.15, s * 0.28));
    p.drawLine(QPointF(-s * 0.15, -s * 0.28), QPointF(s * 0.2, -s * 0.28));
    p.drawLine(QPointF(-s * 0.15, -s * 0.02), QPointF(s * 0.12, -s * 0.02));
    p.restore();
}

void iconToggle(QPainter &p, const QRectF &r, bool on)
{
    const qreal h = r.height();
    // Worked example for 140 x 64: the track is 136 x 60 and the knob 54 across; when on, its left
    // edge is at 138 - 54 - 3 = 81, when off at 5.
    QRectF track = r.adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kGreen : kGrey);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    p.setBrush(kWhite);
    // The knob keeps a 3-pixel margin to the track on every side it touches.
    const qreal d = track.height() - 6;
    const qreal x = on ? track.right() - d - 3 : track.left() + 3;
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    // The text fills the part of the track the knob leaves free: left of it when on, right of it
    // when off, 136 - 60 = 76 pixels wide in the example, with a pixel size of at most int(0.45 h)
    // = 28.
    fitText(p, on ? QRectF(track.left(), track.top(), track.width() - d - 6, track.height())
                  : QRectF(track.left() + d + 6, track.top(), track.width() - d - 6, track.height()),
            on ? QStringLiteral("ON") : QStringLiteral("OFF"), 1, int(h * 0.45), kWhite);
}


void iconCrop(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.08));
    p.setBrush(Qt::NoBrush);
    QPolygonF a, b;
    // Two L shapes whose corners face each other and cross, the outline of a crop frame.
    a << QPointF(r.x() + s * 0.28, r.y() + s * 0.08) << QPointF(r.x() + s * 0.28, r.y() + s * 0.72)
      << QPointF(r.right() - s * 0.08, r.y() + s * 0.72);
    b << QPointF(r.x() + s * 0.08, r.y() + s * 0.28) << QPointF(r.x() + s * 0.72, r.y() + s * 0.28)
      << QPointF(r.x() + s * 0.72, r.bottom() - s * 0.08);
    p.drawPolyline(a);
    p.drawPolyline(b);
}

void iconGrid(QPainter &p, const QRectF &r, const QColor &c, bool linked)
{
    const qreal s = r.width();
    p.setPen(pen(c, s * 0.06));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            p.drawRoundedRect(QRectF(r.x() + s * (0.1 + 0.42 * i), r.y() + s * (0.12 + 0.4 * j), s * 0.36, s * 0.34),
                              s * 0.04, s * 0.04);
    // The green link runs from the centre of the top-left tile (0.28, 0.29) to that of the
    // bottom-right one (0.7, 0.69).
    if (linked) {
        p.setPen(pen(kGreen, s * 0.07));
        p.drawLine(QPointF(r.x() + s * 0.28, r.y() + s * 0.29), QPointF(r.x() + s * 0.7, r.y() + s * 0.69));
    }
}

// The colour parameter is ignored; the bars always use these seven fixed colours.
void iconBars(QPainter &p, const QRectF &r, const QColor &)
{
    const qreal s = r.width();
    const QColor bars[] = {kWhite, kYellow, QColor(0, 200, 220), kGreen, QColor(220, 60, 200), kRed, kBlue};
    // Seven bars share 80 percent of the width: on the 84 x 98 button the icon side is 59.5, so
    // each bar is about 6.8 pixels wide.
    const qreal w = s * 0.8 / 7;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        p.setBrush(bars[i]);
        p.drawRect(QRectF(r.x() + s * 0.1 + w * i, r.y() + s * 0.15, w, s * 0.7));
    }
}

// --- language variants -------------------------------------------------------

struct Variant {
    // Prefix of the file names of this variant; empty for the first, so its images carry the bare
    // name.
    QString prefix;
    // Selects the entry in each size array and caption, and is passed on to captionFont as the
    // font variant.
    int index; // 0 zh, 1 en, 2 ru, 3 vn, 4 tw
};
// Each entry's position equals its index, and labelledImage draws one image per entry in this
// order.
const Variant kVariants[] = {{QString(), 0}, {QStringLiteral("en_"), 1}, {QStringLiteral("ru_"), 2},
                             {QStringLiteral("vn_"), 3}, {QStringLiteral("tn_"), 4}};

struct Caption {
    // One UTF-8 caption per variant, indexed by Variant::index.
    const char *t[5];
};

// Icon above, caption below; sizes by variant.
void labelledImage(const QString &name, const QSize sizes[5], const Caption &cap, const QColor &iconColor,
                   const std::function<void(QPainter &, const QRectF &, const QColor &)> &icon, bool highlight = false,
                   const QString &englishName = QString())
{
    // Draws five images of the same button, one per variant, each in its own size from sizes.
    for (const Variant &v : kVariants) {
        const QSize sz = sizes[v.index];
        // englishName, when given, replaces the whole English file name instead of adding the
        // "en_" prefix.
        const QString file = (v.index == 1 && !englishName.isEmpty()) ? englishName : v.prefix + name;
        image(file, sz.width(), sz.height(), [&](QPainter &p, const QRectF &r) {
            // The caption band takes 32 percent of tall images and 34 percent of short ones. For
            // 104 x 149: band 47.7, icon side min(104, 101.3) x 0.92 = 93.2, top at (149 - 47.7 -
            // 93.2) / 2 = 4.1; for 44 x 62: band 21.1, side 37.6, top 1.6.
            const qreal capH = r.height() * (r.height() > 100 ? 0.32 : 0.34);
            const qreal side = qMin(r.width(), r.height() - capH) * 0.92;
            QRectF ic(r.center().x() - side / 2, (r.height() - capH - side) / 2, side, side);
            // The highlight background is painted first so the icon and caption lie on top of it.
            if (highlight) {
                p.setPen(Qt::NoPen);
                p.setBrush(kBlue);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
            }
            icon(p, ic, iconColor);
            // The caption box spans the band with 1-pixel margins; captions start at 22 pixels on
            // tall images and 13 on short ones before fittingFont shrinks them.
            fitText(p, QRectF(1, r.height() - capH, r.width() - 2, capH - 1), QString::fromUtf8(cap.t[v.index]), v.index,
                    r.height() > 100 ? 22 : 13, kWhite);
        });
    }
}

void drawAll()
{
    // Main menu buttons.
    const QSize menuMs[5] = {{104, 149}, {88, 132}, {184, 165}, {104, 149}, {104, 149}};
    // Each size array is indexed by Variant::index, so giving one language a wider button changes
    // only its own entry.
    const QSize menuIc[5] = {{104, 149}, {184, 132}, {184, 165}, {184, 165}, {104, 149}};
    const QSize menuCm[5] = {{104, 149}, {142, 132}, {104, 149}, {104, 149}, {104, 149}};
    const QSize menuOp[5] = {{104, 149}, {94, 132}, {184, 165}, {104, 149}, {104, 149}};
    // The colour passed here becomes the icon's stroke colour; the caption is always white.
    labelledImage(QStringLiteral("machinestate"), menuMs,
                  {{"设备状态", "State", "Состояние", "Trạng thái", "設備狀態"}}, QColor(134, 122, 233), iconMonitor);
    labelledImage(QStringLiteral("inputchoose"), menuIc,
                  {{"信号源", "Input source", "Источник сигнала", "Nguồn tín hiệu", "信號源"}}, QColor(57, 169, 203), iconInput);
    labelledImage(QStringLiteral("custommode"), menuCm,
                  {{"用户模式", "User mode", "Режимы", "Chế độ", "用戶模式"}}, QColor(235, 168, 58), iconLayers);
    labelledImage(QStringLiteral("option"), menuOp,
                  {{"设置", "Settings", "Настройки", "Cài đặt", "設置"}}, QColor(252, 84, 4), iconGear);

    // Settings menu buttons.
    const QSize opStd[5] = {{112, 98}, {156, 98}, {112, 98}, {112, 98}, {112, 98}};
    const QSize opLink[5] = {{112, 98}, {156, 96}, {112, 98}, {112, 98}, {112, 98}};
    const QSize opChart[5] = {{84, 98}, {140, 98}, {112, 98}, {156, 98}, {84, 98}};
    const QSize opMapping[5] = {{112, 98}, {137, 98}, {112, 98}, {156, 98}, {112, 98}};
    const QSize opAdvance[5] = {{112, 98}, {210, 96}, {112, 98}, {112, 98}, {112, 98}};
    labelledImage(QStringLiteral("output_set"), opStd, {{"输出设置", "Output", "Выход", "Đầu ra", "輸出設置"}},
                  QColor(252, 84, 4), [](QPainter &p, const QRectF &r, const QColor &c) { iconLedPanel(p, r, c, true, false); });
    labelledImage(QStringLiteral("input_cut"), opStd, {{"输入截取", "Input crop", "Обрезка", "Cắt nguồn", "輸入截取"}},
                  QColor(57, 169, 203), iconCrop);
    labelledImage(QStringLiteral("image_layout"), opStd, {{"画面布局", "Layout", "Макет", "Bố cục", "畫面佈局"}},
                  QColor(134, 122, 233), [](QPainter &p, const QRectF &r, const QColor &c) { iconGrid(p, r, c, false); });
    labelledImage(QStringLiteral("link_set"), opLink, {{"通讯设置", "Network", "Связь", "Kết nối", "通訊設置"}},
                  QColor(0, 214, 91), iconGlobe);
    labelledImage(QStringLiteral("image_quality"), opStd, {{"画质调节", "Picture", "Картинка", "Hình ảnh", "畫質調節"}},
                  kYellow, iconSun);
    labelledImage(QStringLiteral("test_chart"), opChart, {{"测试图", "Test chart", "Тест", "Màn hình thử", "測試圖"}},
                  kWhite, iconBars);
    labelledImage(QStringLiteral("smart_mapping"), opMapping, {{"智能映射", "Mapping", "Карта", "Ánh xạ", "智能映射"}},
                  QColor(255, 150, 173), [](QPainter &p, const QRectF &r, const QColor &c) { iconGrid(p, r, c, true); });
    // The English image of this button is saved as en_advance_option rather than en_AdvanceButton.
    labelledImage(QStringLiteral("AdvanceButton"), opAdvance, {{"高级设置", "Advanced", "Ещё", "Nâng cao", "高級設置"}},
                  QColor(235, 168, 58), iconGear, false, QStringLiteral("en_advance_option"));

    // Tool strip buttons.
    const QSize call[5] = {{44, 62}, {66, 62}, {75, 62}, {44, 62}, {44, 62}};
    const QSize savesz[5] = {{44, 62}, {50, 62}, {75, 62}, {44, 62}, {44, 62}};
    const QSize led[5] = {{44, 62}, {43, 62}, {44, 62}, {44, 62}, {44, 62}};
    const QSize audio[5] = {{44, 62}, {52, 62}, {44, 62}, {44, 62}, {44, 62}};
    // The paired images of a tool-strip button share a size array; the highlighted one of each
    // pair gets the blue background, the LED and speaker pairs also change icon, and the speaker
    // pair its caption too.
    const Caption capCall = {{"调用", "Load", "Загрузка", "Gọi", "調用"}};
    const Caption capSave = {{"保存", "Save", "Сохранить", "Lưu", "保存"}};
    const Caption capLed = {{"黑屏", "Black", "Черный", "Tắt", "黑屏"}};
    const Caption capMute = {{"静音", "Mute", "Звук", "Âm", "靜音"}};
    const Caption capSound = {{"声音", "Sound", "Звук", "Âm", "聲音"}};
    // true puts the arrowhead at the top, so the arrow of both call images points up out of the
    // folder.
    auto folderIn = [](QPainter &p, const QRectF &r, const QColor &c) { iconFolderArrow(p, r, c, true); };
    labelledImage(QStringLiteral("uncall"), call, capCall, kWhite, folderIn);
    labelledImage(QStringLiteral("call"), call, capCall, kWhite, folderIn, true);
    labelledImage(QStringLiteral("unsave"), savesz, capSave, kWhite, iconDisk);
    labelledImage(QStringLiteral("save"), savesz, capSave, kWhite, iconDisk, true);
    labelledImage(QStringLiteral("closeled"), led, capLed, kWhite,
                  [](QPainter &p, const QRectF &r, const QColor &c) { iconLedPanel(p, r, c, false, true); }, true);
    labelledImage(QStringLiteral("uncloseled"), led, capLed, kWhite,
                  [](QPainter &p, const QRectF &r, const QColor &c) { iconLedPanel(p, r, c, true, false); });
    labelledImage(QStringLiteral("unslience"), audio, capSound, kWhite,
                  [](QPainter &p, const QRectF &r, const QColor &c) { iconSpeaker(p, r, c, true); });
    labelledImage(QStringLiteral("slience"), audio, capMute, kWhite,
                  [](QPainter &p, const QRectF &r, const QColor &c) { iconSpeaker(p, r, c, false); }, true);

    // Language-independent images.
    auto sq = [](const QString &name, int side, const std::function<void(QPainter &, const QRectF &)> &d) {
        image(name, side, side, d);
    };
    // From here every image has a single file for all variants, named without a prefix.
    sq("back", 64, [](QPainter &p, const QRectF &r) { iconArrow(p, r, kWhite, 0); });
    sq("lock", 64, [](QPainter &p, const QRectF &r) { iconPadlock(p, r, kYellow, true); });
    sq("unlock", 64, [](QPainter &p, const QRectF &r) { iconPadlock(p, r, kWhite, false); });
    sq("tools", 64, [](QPainter &p, const QRectF &r) {
        // The white pen set here also outlines the blue knobs; the middle knob sits right at x 42,
        // the others left at 22, on slider lines at y 14, 32 and 50.
        p.setPen(pen(kWhite, 5));
        for (int i = 0; i < 3; ++i) {
            const qreal y = 14 + 18 * i;
            p.drawLine(QPointF(8, y), QPointF(56, y));
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(i == 1 ? 42 : 22, y), 6, 6);
        }
    });
    sq("ip", 48, [](QPainter &p, const QRectF &r) { iconGlobe(p, r, kWhite); });
    // Font present / missing on the advanced page.
    image("osd_yes.bmp", 40, 21, [](QPainter &p, const QRectF &r) {
        // Saved as png/osd_yes.bmp.png; writeQrc lists it under the alias osd_yes.bmp, so it loads
        // as :/png/osd_yes.bmp although the data is PNG. osd_no.bmp works the same way.
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRoundedRect(r, 4, 4);
        p.setPen(pen(kWhite, 3));
        p.drawPolyline(QPolygonF() << QPointF(13, 11) << QPointF(18, 16) << QPointF(27, 5));
    });
    image("osd_no.bmp", 40, 21, [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(r, 4, 4);
        p.setPen(pen(kWhite, 3));
        p.drawLine(QPointF(15, 5), QPointF(25, 16));
        p.drawLine(QPointF(25, 5), QPointF(15, 16));
    });
    // The radio marks of the communication and advanced pages.
    sq("checked", 64, [](QPainter &p, const QRectF &r) { iconCheck(p, r, kBlue); });
    // The unselected mark is only a white ring, of radius 0.42 of the side, about 26.9 pixels for
    // 64.
    sq("unchecked", 64, [](QPainter &p, const QRectF &r) {
        p.setPen(pen(kWhite, 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.center(), r.width() * 0.42, r.width() * 0.42);
    });
    // Shown at 18x22 from the user-mode window's right edge over the tool
    // strip's left edge: the arrow keeps to the left part of its box, so its
    // tip stays in the strip's margin and off the widest button picture.
    image("pointer", 36, 44, [](QPainter &p, const QRectF &r) {
        QPolygonF t;
        // The triangle is 15 pixels wide and 24 tall, centred vertically on the left edge, leaving
        // the right 21 pixels transparent.
        t << QPointF(0, r.height() / 2 - 12) << QPointF(15, r.height() / 2) << QPointF(0, r.height() / 2 + 12);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawPolygon(t);
    });
    sq("mode_exist", 64, [](QPainter &p, const QRectF &r) { iconDocument(p, r, kWhite, true); });
    sq("mode_blank", 64, [](QPainter &p, const QRectF &r) { iconDocument(p, r, kWhite, false); });
    sq("warning", 48, [](QPainter &p, const QRectF &r) { iconWarning(p, r); });
    sq("LED", 64, [](QPainter &p, const QRectF &r) { iconLedPanel(p, r, kWhite, true, false); });
    sq("bright", 64, [](QPainter &p, const QRectF &r) { iconSun(p, r, kWhite); });
    sq("contrast", 64, [](QPainter &p, const QRectF &r) { iconContrast(p, r, kWhite); });
    sq("volume_open", 64, [](QPainter &p, const QRectF &r) { iconSpeaker(p, r, kWhite, true); });
    sq("volume_close", 64, [](QPainter &p, const QRectF &r) { iconSpeaker(p, r, kWhite, false); });
    // Four white tiles of 32 x 34 at x 30 and 68, y 22 and 62, on a blue rounded plate inset 4
    // pixels.
    image("menu_status", 130, 120, [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(r.adjusted(4, 4, -4, -4), 16, 16);
        p.setBrush(kWhite);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRoundedRect(QRectF(30 + 38 * i, 22 + 40 * j, 32, 34), 6, 6);
    });
    sq("freeze", 64, [](QPainter &p, const QRectF &r) { iconSnow(p, r, kWhite); });
    // This icon is dark rather than white, unlike the other single images.
    sq("delete", 80, [](QPainter &p, const QRectF &r) { iconBackspace(p, r, kDark); });
    sq("check_180", 180, [](QPainter &p, const QRectF &r) { iconCheck(p, r, kGreen); });
    sq("update", 128, [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(r.adjusted(6, 6, -6, -6));
        // The arrow gets the inner 80 x 80 box, centred in the blue disc, with a white bar under
        // it at y 98.
        iconArrow(p, r.adjusted(24, 24, -24, -24), kWhite, 2);
        p.setPen(pen(kWhite, 8));
        p.drawLine(QPointF(36, 98), QPointF(92, 98));
    });
    // Lit connectors are green and dim ones grey; the images whose names end in "lv" use the lit
    // colour.
    const QColor plugDim = kGrey, plugLit = kGreen;
    image("HDMI", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "HDMI", plugDim); });
    image("DVI", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "DVI", plugDim); });
    image("HDMI13", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "HDMI 1.3", plugDim); });
    image("HDMI13_lv", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "HDMI 1.3", plugLit); });
    image("HDMI20", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "HDMI 2.0", plugDim); });
    image("HDMI20_lv", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "HDMI 2.0", plugLit); });
    image("extlv", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "EXT", plugLit); });
    image("dvilv", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "DVI", plugLit); });
    // state_on is a filled green disc inset 6 pixels; state_off a grey ring inset 8.
    sq("state_on", 48, [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(r.adjusted(6, 6, -6, -6));
    });
    sq("state_off", 48, [](QPainter &p, const QRectF &r) {
        p.setPen(pen(kGrey, 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(8, 8, -8, -8));
    });
    sq("menu", 64, [](QPainter &p, const QRectF &r) {
        p.setPen(pen(kWhite, 6));
        // Three bars at y 18, 32 and 46.
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(12, 18 + 14 * i), QPointF(52, 18 + 14 * i));
    });
    sq("previous", 64, [](QPainter &p, const QRectF &r) { iconChevron(p, r, kWhite, 2); });
    sq("next", 64, [](QPainter &p, const QRectF &r) { iconChevron(p, r, kWhite, 3); });
    sq("add", 64, [](QPainter &p, const QRectF &r) {
        p.setPen(pen(kWhite, 7));
        p.drawLine(QPointF(32, 12), QPointF(32, 52));
        p.drawLine(QPointF(12, 32), QPointF(52, 32));
    });
    image("button_on", 140, 64, [](QPainter &p, const QRectF &r) { iconToggle(p, r, true); });
    image("button_off", 140, 64, [](QPainter &p, const QRectF &r) { iconToggle(p, r, false); });
    sq("page_change", 64, [](QPainter &p, const QRectF &r) {
        // Each arrow takes its size from its box width 48, so both are the same size; the boxes
        // overlap between y 28 and 36.
        iconArrow(p, QRectF(8, 4, 48, 32), kWhite, 1);
        iconArrow(p, QRectF(8, 28, 48, 32), kWhite, 0);
    });
    // mirror1 to mirror4, each in an on and an off state: eight images.
    for (int k = 1; k <= 4; ++k) {
        // k is captured by value; the lambda runs inside sq before the loop moves on.
        sq(QStringLiteral("mirror%1_on").arg(k), 96, [k](QPainter &p, const QRectF &r) { iconMirror(p, r, k, true); });
        sq(QStringLiteral("mirror%1_off").arg(k), 96, [k](QPainter &p, const QRectF &r) { iconMirror(p, r, k, false); });
    }
    // The test chart's thumbnails, in pattern order: red, green, blue, white,
    // black, colour bar, horizontal lines, vertical lines.
    const QColor solid[5] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255), QColor(0, 0, 0)};
    // img_test1 to img_test5 fill the whole 100-pixel square with one colour each, in the order of
    // solid.
    for (int k = 0; k < 5; ++k)
        sq(QStringLiteral("img_test%1").arg(k + 1), 100, [&solid, k](QPainter &p, const QRectF &r) { p.fillRect(r, solid[k]); });
    sq("img_test6", 100, [](QPainter &p, const QRectF &r) {
        const QColor bars[8] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
        // 100 / 8 gives 12.5-pixel bars; widening each by one pixel makes neighbours overlap so no
        // fractional edge leaves a seam, and the later bar covers the overlap.
        for (int i = 0; i < 8; ++i)
            p.fillRect(QRectF(r.width() * i / 8, 0, r.width() / 8 + 1, r.height()), bars[i]);
    });
    // The output set-up's splice pictures (two output areas side by side,
    // one above the other, one over the other) and the port cell's link icon.
    auto outBox = [](QPainter &p, const QRectF &r, const QString &text) {
        // Each box has a white 2-pixel border inset 1 pixel, a blue fill and its label in Latin
        // text of at most 14 pixels.
        p.setPen(pen(kWhite, 2));
        p.setBrush(QColor(71, 119, 255));
        p.drawRect(r.adjusted(1, 1, -1, -1));
        fitText(p, r.adjusted(2, 2, -2, -2), text, 1, 14, kWhite);
    };
    image("out_horizontal", 180, 40, [&](QPainter &p, const QRectF &r) {
        // 180 x 40 split into two 90 x 40 boxes; out_vertical stacks two 100 x 40 boxes.
        outBox(p, QRectF(0, 0, r.width() / 2, r.height()), QStringLiteral("OUT1"));
        outBox(p, QRectF(r.width() / 2, 0, r.width() / 2, r.height()), QStringLiteral("OUT2"));
    });
    image("out_vertical", 100, 80, [&](QPainter &p, const QRectF &r) {
        outBox(p, QRectF(0, 0, r.width(), r.height() / 2), QStringLiteral("OUT1"));
        outBox(p, QRectF(0, r.height() / 2, r.width(), r.height() / 2), QStringLiteral("OUT2"));
    });
    // One box names both outputs.
    image("out_copy", 100, 40, [&](QPainter &p, const QRectF &r) { outBox(p, r, QStringLiteral("OUT1=OUT2")); });
    image("offline", 32, 28, [](QPainter &p, const QRectF &r) {
        p.setPen(pen(kGrey, 2));
        p.setBrush(Qt::NoBrush);
        // A grey outlined screen on a stand; online draws the same shape filled green.
        p.drawRect(QRectF(4, 4, 24, 14));
        p.drawLine(QPointF(16, 18), QPointF(16, 24));
        p.drawLine(QPointF(9, 24), QPointF(23, 24));
    });
    // The machine state page: the port link icon, the inputs without a
    // signal, and the side captions of its three panels (written upwards).
    image("online", 32, 28, [](QPainter &p, const QRectF &) {
        p.setPen(pen(kGreen, 2));
        p.setBrush(kGreen);
        p.drawRect(QRectF(4, 4, 24, 14));
        p.drawLine(QPointF(16, 18), QPointF(16, 24));
        p.drawLine(QPointF(9, 24), QPointF(23, 24));
    });
    // The dim counterparts of extlv and dvilv, drawn in grey, followed by those of HDMI13_lv and
    // HDMI20_lv.
    image("exthui", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "EXT", plugDim); });
    image("dvihui", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "DVI", plugDim); });
    image("HDMI13_hui", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "HDMI 1.3", plugDim); });
    image("HDMI20_hui", 120, 60, [&](QPainter &p, const QRectF &r) { iconConnector(p, r, "HDMI 2.0", plugDim); });
    // Draws a 30-pixel-wide blue bar of height h with its text running upward.
    auto sideCaption = [](const QString &name, int h, const char *text, int variant) {
        image(name, 30, h, [=](QPainter &p, const QRectF &r) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
            // Moving the origin to the bottom-left corner and turning by -90 degrees makes x run
            // upward and y to the right, so the text box at (4, 2), (h - 8) x 26, starts 4 pixels
            // above the bottom and 2 from the left edge; for h = 130 the text has 122 pixels of
            // length.
            p.translate(0, r.height());
            p.rotate(-90);
            fitText(p, QRectF(4, 2, r.height() - 8, r.width() - 4), QString::fromUtf8(text), variant, 16, kWhite);
        });
    };
    // The Chinese pictures use variant 0 fonts and the Russian ones variant 2; only the version
    // caption has an English copy.
    sideCaption(QStringLiteral("output_state"), 130, "输出状态 Output", 0);
    sideCaption(QStringLiteral("ru_output_state"), 130, "Выходы", 2);
    sideCaption(QStringLiteral("input_state"), 110, "输入状态 Input", 0);
    sideCaption(QStringLiteral("ru_input_state"), 110, "Входы", 2);
    sideCaption(QStringLiteral("version_state"), 80, "版本信息", 0);
    sideCaption(QStringLiteral("en_version_state"), 80, "Version", 1);
    sideCaption(QStringLiteral("ru_version_state"), 80, "Версия", 2);
    // The smart mapping's sixteen wiring patterns: a 3 x 3 grid of cabinets
    // and the path the cable takes through them. Patterns 1-8 run along the
    // rows, 9-16 along the columns; each group starts from another corner and
    // runs in a snake (odd) or always the same way (even).
    for (int k = 1; k <= 16; ++k) {
        sq(QStringLiteral("line%1").arg(k), 48, [k](QPainter &p, const QRectF &r) {
            // Worked example for k = 1 (n = 0, rows, snake, top left): cells (0,0), (1,0), (2,0),
            // then back (2,1), (1,1), (0,1), then (0,2), (1,2), (2,2). k = 3 has corner 1, so
            // every x is mirrored and the path starts top right; from k = 9 on, a counts columns.
            const int n = k - 1;
            const bool columns = n >= 8;
            const bool snake = (n % 2) == 0;
            const int corner = (n / 2) % 4;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
            // cell is 16 for the 48-pixel image, so cell centres lie at 8, 24 and 40 and each
            // cabinet is drawn 14 pixels square.
            const qreal cell = r.width() / 3;
            p.setPen(pen(kGrey, 1));
            p.setBrush(Qt::NoBrush);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    p.drawRect(QRectF(i * cell + 1, j * cell + 1, cell - 2, cell - 2));
            QPolygonF path;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    // On odd rows, or odd columns, of a snake the order along the line is
                    // reversed.
                    int along = (snake && (a % 2)) ? 2 - b : b;
                    int x = columns ? a : along, y = columns ? along : a;
                    // Corner bit 1 mirrors horizontally and bit 2 vertically, so corner 3 mirrors
                    // both ways.
                    if (corner & 1)
                        x = 2 - x;
                    if (corner & 2)
                        y = 2 - y;
                    path << QPointF((x + 0.5) * cell, (y + 0.5) * cell);
                }
            p.setPen(pen(kGreen, 3));
            p.drawPolyline(path);
            p.setBrush(kGreen);
            // The dot marks where the cable starts.
            p.drawEllipse(path.first(), 4, 4);
        });
    }
    sq("img_test7", 100, [](QPainter &p, const QRectF &r) {
        p.fillRect(r, Qt::black);
        // White 5-pixel stripes every 10 pixels give ten horizontal lines on black; img_test8 does
        // the same with columns.
        for (int y = 0; y < r.height(); y += 10)
            p.fillRect(QRectF(0, y, r.width(), 5), Qt::white);
    });
    sq("img_test8", 100, [](QPainter &p, const QRectF &r) {
        p.fillRect(r, Qt::black);
        for (int x = 0; x < r.width(); x += 10)
            p.fillRect(QRectF(x, 0, 5, r.height()), Qt::white);
    });
}

void writeQrc()
{
    // The list is written to a temporary file first and replaces k48png.qrc only after it is
    // complete.
    QFile f(g_outDir + QStringLiteral("/k48png.qrc.tmp"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write the resource list\n");
        std::exit(1);
    }
    QTextStream out(&f);
    // The prefix /png joined with each alias gives resource paths of the form :/png/<alias>, while
    // the file path stays relative to the output folder.
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/png\">\n";
    // A name that carries its own extension (".bmp") is listed under it.
    for (const QString &n : g_written)
        out << "  <file alias=\"" << (n.endsWith(QLatin1String(".bmp")) ? n : n + QStringLiteral(".png")) << "\">png/" << n
            << ".png</file>\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();
    f.close();
    // QFile::rename does not overwrite an existing file, so the old list is removed first.
    QFile::remove(g_outDir + QStringLiteral("/k48png.qrc"));
    QFile::rename(f.fileName(), g_outDir + QStringLiteral("/k48png.qrc"));
}

} // namespace

int main(int argc, char **argv)
{
    // The QGuiApplication is created before any drawing because fonts and font metrics rely on the
    // GUI application's font database.
    QGuiApplication app(argc, argv);
    // Without an output folder the program prints its usage and exits with status 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    g_outDir = QString::fromLocal8Bit(argv[1]);
    // Creates the output folder and its png subfolder, which save writes into.
    QDir().mkpath(g_outDir + QStringLiteral("/png"));
    // Drawing must come before writeQrc, whose list is exactly the names saved during drawAll.
    drawAll();
    writeQrc();
    // The count covers every entry in g_written, the ".bmp"-named ones included.
    std::printf("%d images drawn into %s\n", int(g_written.size()), qPrintable(g_outDir));
    return 0;
}
