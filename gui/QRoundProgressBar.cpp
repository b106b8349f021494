/*
 * Draws a square progress indicator in one of three styles (ring, filled pie or thin outline) and
 * keeps one process-wide instance in g_qround_bar. The setters compare or clamp their input and
 * call update() only when something changed. paintEvent then draws the base shape, the value arc
 * running clockwise from m_startAngle, and the percentage from valueText() in the centre.
 * create_qround_bar places the instance on a dialog, and para_sync feeds it percentages and
 * removes it once a value above 99 arrives.
 */
#include "gui/QRoundProgressBar.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"

#include <QDialog>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

QRoundProgressBar *g_qround_bar = nullptr;

QRoundProgressBar::QRoundProgressBar(QWidget *parent, BarStyle style) : QWidget(parent), m_style(style) {}

QRoundProgressBar::~QRoundProgressBar()
{
    // The global is cleared only when it still points at this widget, so para_sync and
    // create_qround_bar are left with null rather than a pointer to a destroyed widget.
    if (g_qround_bar == this)
        g_qround_bar = nullptr;
}

void QRoundProgressBar::setStartAngle(double angle)
{
    if (angle != m_startAngle) {
        m_startAngle = angle;
        update();
    }
}

void QRoundProgressBar::setOutlinePenWidth(double width)
{
    if (width != m_outlinePenWidth) {
        m_outlinePenWidth = width;
        update();
    }
}

void QRoundProgressBar::setDataPenWidth(double width)
{
    if (width != m_dataPenWidth) {
        m_dataPenWidth = width;
        update();
    }
}

void QRoundProgressBar::setBarStyle(BarStyle style)
{
    if (style != m_style) {
        m_style = style;
        update();
    }
}

void QRoundProgressBar::setDecimals(int count)
{
    // Negative counts are ignored, so valueText() keeps its previous precision.
    if (count < 0 || count == m_decimals)
        return;
    m_decimals = count;
    update();
}

void QRoundProgressBar::setRange(double a, double b)
{
    // Reversed bounds are swapped and the value is clamped into the new span. For example,
    // setMinimum(150) with a maximum of 100 gives the range 100–150, and a value of 0 becomes 100.
    m_min = qMin(a, b);
    m_max = qMax(a, b);
    m_value = qBound(m_min, m_value, m_max);
    update();
}

void QRoundProgressBar::setMinimum(double m) { setRange(m, m_max); }
void QRoundProgressBar::setMaximum(double m) { setRange(m_min, m); }

void QRoundProgressBar::setValue(double v)
{
    if (v == m_value)
        return;
    m_value = qBound(m_min, v, m_max);
    update();
}

void QRoundProgressBar::setValue(int v) { setValue(double(v)); }

QString QRoundProgressBar::valueText() const
{
    const double span = m_max - m_min;
    // The percentage is taken of the span, not of the raw value: a range of 0–200 with a value of
    // 50 gives 25, shown as "25%" with zero decimals. An empty or inverted span shows 0.
    const double pct = span > 0 ? (m_value - m_min) / span * 100.0 : 0.0;
    return QString::number(pct, 'f', m_decimals) + QStringLiteral("%");
}

void QRoundProgressBar::paintEvent(QPaintEvent *)
{
    // The drawing is a d×d square taken from the width alone; the widget's height is not used.
    const double d = width();
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF base(0, 0, d, d);
    p.fillRect(base, Qt::transparent);

    // The ring's diameter is 90% of the width for the donut, the width less the outline pen for
    // the line style, and zero for the pie. With d = 200 the donut ring sits in the 180×180
    // rectangle at (10,10).
    double inner = 0;
    if (m_style == StyleDonut)
        inner = 0.9 * d;
    else if (m_style == StyleLine)
        inner = d - m_outlinePenWidth;
    const QRectF innerRect((d - inner) / 2, (d - inner) / 2, inner, inner);

    // Base.
    if (m_style == StyleDonut) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(innerRect);
        p.setPen(QPen(QColor("#DEE3E7"), 10));
        p.setBrush(Qt::white);
        p.drawPath(path);
    } else {
        QPen outline(QBrush(QColor("#FFFFFF")), m_outlinePenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(outline);
        if (m_style == StylePie) {
            p.setBrush(QColor("#DEE3E7"));
            p.drawEllipse(base);
        } else {
            p.setBrush(Qt::NoBrush);
            const double h = m_outlinePenWidth / 2;
            p.drawEllipse(base.adjusted(h, h, -h, -h));
        }
    }

    // Value.
    const double span = m_max - m_min;
    const double arc = span > 0 ? 360.0 * (m_value - m_min) / span : 0.0;
    // At the minimum, no arc or wedge is drawn at all.
    if (m_value != m_min) {
        // drawArc takes sixteenths of a degree, and a negative sweep runs clockwise. A start of 90
        // gives 1440; a value of 25 in 0–100 gives an arc of 90 and a sweep of -1440, a quarter
        // turn from twelve o'clock.
        const int start = int(m_startAngle * 16);
        const int sweep = int(-arc * 16);
        if (m_style == StyleDonut) {
            p.setPen(QPen(QColor("#2F8DED"), 10, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(innerRect, start, sweep);
        } else if (m_style == StylePie) {
            QPainterPath path;
            path.moveTo(base.center());
            // QPainterPath::arcTo takes whole degrees, so there is no factor of 16 here. Returning
            // to the centre closes the path into a filled wedge.
            path.arcTo(base, m_startAngle, -arc);
            path.lineTo(base.center());
            p.setPen(QPen(QBrush(QColor("#2F8DED")), m_dataPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p.setBrush(QColor("#2F8DED"));
            p.drawPath(path);
        } else {
            p.setPen(QPen(QColor("#2F8DED"), 1));
            p.setBrush(Qt::NoBrush);
            p.drawArc(base, start, sweep);
        }
    }

    // Text.
    QFont f;
    f.setFamilies({QString::fromUtf8("微软雅黑"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(45);
    p.setFont(f);
    p.setPen(QColor("#606266"));
    p.drawText(base, Qt::AlignCenter, valueText());
}

void QRoundProgressBar::create_qround_bar(QDialog *page)
{
    // Only one indicator exists at a time; a call while one exists does nothing, even when it
    // comes for another dialog.
    if (g_qround_bar)
        return;
    g_qround_bar = new QRoundProgressBar(page, StyleDonut);
    g_qround_bar->setGeometry(300, 140, 200, 200);
    g_qround_bar->setValue(0);
    g_qround_bar->show();
    if (debugOn())
        platform::LineLog::print("\n create_qround_bar\n");
}

// Forgets the instance without closing or deleting the widget.
void QRoundProgressBar::del_qround_bar() { g_qround_bar = nullptr; }

void QRoundProgressBar::para_sync(int percent)
{
    QRoundProgressBar *bar = g_qround_bar;
    if (!bar)
        return;
    // The global is cleared before closing, so later para_sync calls return at once and
    // create_qround_bar can build a new indicator. deleteLater hands the deletion to the event
    // loop.
    if (percent > 99) {
        g_qround_bar = nullptr;
        bar->close();
        // Nothing refers to it any more: let it go rather than keep a hidden child.
        bar->deleteLater();
        return;
    }
    bar->setValue(percent);
    // repaint() paints at once instead of waiting for the update that setValue queued.
    bar->repaint();
}
