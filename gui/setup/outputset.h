#pragma once
// Page 6, the output set-up: on its first tab the LED canvas (shown, set by a
// host), the splice of the canvas between OUT1 and OUT2 and the OUT1 size,
// applied together in one hand-off (a new canvas or splice also puts window
// 0 over the whole canvas, switches windows 1 to 5 off and starts the LED
// hand-shake when both FPGAs run); on its second tab the canvas area each of
// the 24 LED output ports drives, as the FPGAs' parameter RAM holds it.
#include "gui/page.h"
#include "gui/setup/output_entry.h"

#include <QString>
#include <cstdint>

class My_lineEdit;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

class OutputSet : public Page {
    Q_OBJECT
public:
    explicit OutputSet(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;
    void combox_language_change();
    // Loads the canvas, splice and OUT fields from the block.
    void para_init();
    // The port grid of the present group, and the area of a port (0..23).
    void wlan_init();
    void wlan_para_get(uint16_t port);

    const OutputEntry::Fields &fields() const { return m_entry; }
    int portGroup() const { return port_group; }
    int portSel() const { return port_sel; }

public slots:
    void on_comboBox_activated(int index);
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);
    void out_label_changed();
    void on_Button_apply1_clicked();
    void on_Button_cancel1_clicked();
    void on_Button_ledset_clicked();
    void on_Button_lanset_clicked();
    void zuv_button_wlan_clicked();
    void on_Button_wlan1_clicked();
    void on_Button_wlan2_clicked();
    void on_Button_wlan3_clicked();
    void on_Button_wlan4_clicked();
    void on_Button_apply2_clicked();
    void on_Button_cancel2_clicked();

private:
    void buildLedTab(QWidget *tab);
    void buildPortTab(QWidget *tab);
    void showFields();
    void chooseGroup(int group);
    static void moveFocus(QPushButton *&focus, QPushButton *to, const char *plain, const char *lit);

    QStackedWidget *m_stack = nullptr;
    QWidget *m_portTab = nullptr;
    My_lineEdit *m_width = nullptr, *m_height = nullptr;
    My_lineEdit *m_out1Width = nullptr, *m_out1Height = nullptr, *m_out2Width = nullptr, *m_out2Height = nullptr;
    My_lineEdit *m_areaX = nullptr, *m_areaY = nullptr, *m_areaW = nullptr, *m_areaH = nullptr;
    QComboBox *m_combo = nullptr;
    QLabel *m_outLabel = nullptr;
    QFrame *m_grid = nullptr;
    QFrame *m_cell[8] = {};
    QPushButton *m_groupButton[4] = {};
    QPushButton *m_setFocus = nullptr, *m_applyFocus1 = nullptr, *m_applyFocus2 = nullptr, *m_wlanFocus = nullptr;

    QString edit_name;
    OutputEntry::Fields m_entry;
    uint8_t port_group = 0;
    uint8_t port_sel = 0;
};

// The page while it exists.
extern OutputSet *g_outputset;
