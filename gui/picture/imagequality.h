#pragma once
// Page 11, the picture of the whole LED canvas: brightness, sharpness,
// contrast and saturation on the quality tab; the colour-temperature type and
// the red, green and blue gains on the temperature tab; Reset to the default
// values. Each control is a row of name, slider, "+", value and "-": moving
// the slider shows the value, releasing it or a "+" / "-" stores it (a whole
// 16-bit word) through the hand-off. The page shows what the block holds
// again whenever the block's picture fields change.
#include "gui/page.h"

#include <cstddef>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QWidget;

class ImageQuality : public Page {
    Q_OBJECT
public:
    // The rows, in the order of the table below.
    enum Control { Bright, Sharpness, Contrast, Saturation, Red, Green, Blue, kControls };

    explicit ImageQuality(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;
    // Loads the controls and the type from the block.
    void para_init();
    void combox_language_change();

    // The field and the largest value of a control.
    static size_t field(Control c);
    static uint16_t maximum(Control c);

public slots:
    void on_Button_quality_clicked();
    void on_Button_temperature_clicked();
    void on_comboBox_currentIndexChanged(int index);
    void on_Button_reset_clicked();

private:
    struct Row {
        QLabel *name = nullptr;
        QSlider *slider = nullptr;
        QLabel *value = nullptr;
        QPushButton *add = nullptr;
        QPushButton *reduce = nullptr;
    };
    void buildRow(Control c, QWidget *tab, int y);
    void showValue(Control c, int v);
    // "+" (delta 1) or "-" (delta -1): the shown value moved within the
    // control's range, shown and stored.
    void step(Control c, int delta);
    void store(Control c);
    void selectTab(QPushButton *tab, int page);

    Row m_row[kControls];
    QStackedWidget *m_stack = nullptr;
    QPushButton *m_quality = nullptr;
    QPushButton *m_temperature = nullptr;
    QPushButton *m_selected = nullptr;
    QPushButton *m_reset = nullptr;
    QLabel *m_type = nullptr;
    QComboBox *m_combo = nullptr;
};

// The page while it exists.
extern ImageQuality *g_imagequality;
