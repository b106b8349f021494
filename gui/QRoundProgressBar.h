#pragma once
// The round progress indicator of long receiving-card operations: a ring
// filling clockwise from twelve o'clock with the percentage in its centre.
// At most one exists (g_qround_bar); it goes away at 100.
#include <QWidget>

class QDialog;

class QRoundProgressBar : public QWidget {
    Q_OBJECT
public:
    enum BarStyle { StyleDonut = 0, StylePie = 1, StyleLine = 2 };

    QRoundProgressBar(QWidget *parent, BarStyle style);
    ~QRoundProgressBar() override;

    void setStartAngle(double angle);
    void setOutlinePenWidth(double width);
    void setDataPenWidth(double width);
    void setBarStyle(BarStyle style);
    void setDecimals(int count);
    void setRange(double a, double b);
    void setMinimum(double m);
    void setMaximum(double m);
    void setValue(double v);
    void setValue(int v);

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double value() const { return m_value; }
    // The text drawn in the centre.
    QString valueText() const;

    // Puts the indicator in the middle of `page` unless one exists.
    static void create_qround_bar(QDialog *page);
    static void del_qround_bar();

public slots:
    // Progress in percent for the indicator on screen; above 99 removes it.
    void para_sync(int percent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_min = 0;
    double m_max = 100;
    double m_value = 0;
    BarStyle m_style;
    int m_decimals = 0;
    double m_startAngle = 90;
    double m_outlinePenWidth = 0;
    double m_dataPenWidth = 0;
};

extern QRoundProgressBar *g_qround_bar;
