#pragma once
// Page 12, advanced settings: a column of navigation buttons over six
// sub-pages. Built so far: the LCD display sub-page (how long an idle page
// stays before the main menu comes back, and the auto screen lock) and the
// factory setup's language tab (the offered languages, the one chosen, and
// which OSD fonts the scaler found). Navigation and Back do nothing while
// the progress ring of a card operation is up.
#include "gui/page.h"

#include <QString>

class QLabel;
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
    void update_agelog();
    bool rcv_self_recovery_ornot();
    int agelogUpdates() const { return m_agelogUpdates; }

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

protected:
    bool backAllowed() const override;

private:
    void buildNavigation();
    void buildDisplayPage(QWidget *page);
    void buildFactoryPage(QWidget *page);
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
    QSlider *slider = nullptr;
    QPushButton *current_button = nullptr;
    int rcv_file_count = 0;
    int age_unlocked = 0;
    int m_agelogUpdates = 0;
};
