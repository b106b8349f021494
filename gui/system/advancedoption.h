#pragma once
// Page 12, advanced settings: a column of navigation buttons over six
// sub-pages: the LCD display (how long an idle page stays before the main
// menu comes back, and the auto screen lock); the other settings (switch
// effect, the audio window, the SDI receiver's reset, the Wi-Fi switch,
// dot-by-dot); the factory setup with its language tab (the offered
// languages, the one chosen, which OSD fonts the scaler found) and its three
// factory resets; the factory aging log behind an access code; the timed
// plan, two tabs over two empty pages, whose navigation button stays hidden.
// Navigation and Back do nothing while the progress ring of a card operation
// is up.
// The self-recovery sub-page is built on its own.
#include "gui/page.h"

#include <QString>

class QComboBox;
class QLabel;
class SelfRecovery;
class QPushButton;
class QSlider;
class QStackedWidget;
class QWidget;

class AdvancedOption : public Page {
    Q_OBJECT
public:
    explicit AdvancedOption(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;
    // Loads the other settings from the block.
    void para_init();
    // Shows the aging log (or its empty form); update_agelog redraws it.
    void ageloginit();
    void update_agelog();
    bool rcv_self_recovery_ornot();

    // The return-time label's text for a slider value (10 ms ticks).
    static QString returnTimeText(int ticks);
    void lcd_language_deal();
    // The presence images of the font labels from the scaler's register 43.
    void fontPresence();

signals:
    void sig_qround_bar_update(int percent);

public slots:
    void on_Button_LCDshow_clicked();
    void on_Button_rcv_recovery_clicked();
    void on_Button_timeplan_clicked();
    void on_Button_other_clicked();
    void on_Button_factory_clicked();
    void on_Button_factory_age_clicked();
    void on_Button_language_clicked();
    void on_Button_reset_clicked();
    void on_Button_plan_clicked();
    void on_Button_switch_clicked();
    void on_horizontalSlider_valueChanged(int value);
    void on_horizontalSlider_sliderReleased();
    void on_Button_5min_clicked();
    void on_Button_10min_clicked();
    void on_Button_never_clicked();
    void on_Button_chinese_clicked();
    void on_Button_english_clicked();
    void on_Button_ru_clicked();
    void on_Button_vn_clicked();
    void on_Button_tn_clicked();
    void on_Button_seamless_clicked();
    void on_Button_fade_clicked();
    void on_ImageVolume_currentIndexChanged(int n);
    void on_Button_volume_state_clicked();
    void on_modeButton_clicked();
    void on_Button_wifi_state_clicked();
    void on_Button_DBD_open_clicked();
    void on_Button_DBD_close_clicked();
    void on_Button_reset1_clicked();
    void on_Button_reset2_clicked();
    void on_Button_reset3_clicked();
    void on_next_clicked();
    void on_pre_clicked();
    // The keypad's answer to the aging log's access code.
    void confirmString(QString text);

protected:
    bool backAllowed() const override;

private:
    void buildNavigation();
    void buildDisplayPage(QWidget *page);
    void buildFactoryPage(QWidget *page);
    void buildPlanPage(QWidget *page);
    // The two tab buttons over a sub-page's inner stack, the line under them
    // and the marker on the chosen half.
    void buildTabPair(QWidget *page, const char *left, const char *right, const char *line, const char *marker);
    // Colours the chosen tab of a pair and moves its marker under it.
    void markTab(const char *chosen, const char *other, const char *marker, bool leftChosen);
    void buildOtherPage(QWidget *page);
    void buildResetPage(QWidget *page);
    void buildAgingPage(QWidget *page);
    void setEffect(bool fade);
    void setDotByDot(bool on);
    void resetLevel(QPushButton *pressed, int level);
    void button_select(QPushButton *b);
    // Switches the outer stack; false (nothing done) while a ring is up.
    bool navigate(int index, QPushButton *b);
    void markLock(QPushButton *chosen);
    void chooseLanguage(int n);
    void factoryTab(bool languages);
    int recoveryFileCount() const;
    QPushButton *button(const char *name) const;
    QLabel *label(const char *name) const;

    QStackedWidget *stack = nullptr;
    QStackedWidget *factory_stack = nullptr;
    QStackedWidget *plan_stack = nullptr;
    QSlider *slider = nullptr;
    QComboBox *volume_list = nullptr;
    QPushButton *current_button = nullptr;
    QPushButton *reset_button = nullptr;
    int rcv_file_count = 0;
    QString age_text;
    int age_page = 0;
    int age_unlocked = 0;
    SelfRecovery *recovery = nullptr;
};

extern AdvancedOption *g_advancedoption;
