#pragma once
// Page 16, the test chart: eight thumbnails of the full-screen test
// patterns (red, green, blue, white, black, colour bar, horizontal lines,
// vertical lines) with a flat button over each, and "Close". A touch puts
// pattern i + 1 into block byte 864 (the scaler shows it), Close puts 0
// there. Back leaves a running pattern on; the page opens with no thumbnail
// highlighted whatever runs.
#include "gui/page.h"

#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;

class test_chart : public Page {
    Q_OBJECT
public:
    static constexpr int kPatterns = 8;
    static constexpr uint8_t kNone = 102;  // pattern_sel with no thumbnail highlighted
    static const char *const kPlainStyle;
    static const char *const kHighlightStyle;

    explicit test_chart(QWidget *parent = nullptr);

    void language_changed() override;
    uint8_t patternSel() const { return pattern_sel; }

public slots:
    void zuv_image_button_clicked();
    void on_Button_closetest_clicked();

private:
    void testimage_button_init();
    void para_init();
    void setThumbnailStyle(int i, const char *style);
    static void writePattern(uint8_t value);

    QFrame *m_frame = nullptr;
    QLabel *m_thumbnail[kPatterns] = {};
    QLabel *m_caption[kPatterns] = {};
    QPushButton *m_close = nullptr;
    uint8_t pattern_sel = kNone;
};

// The page while it exists.
extern test_chart *g_test_chart;
