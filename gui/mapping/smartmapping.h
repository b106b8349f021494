#pragma once
// Page 24, smart mapping: a menu of four functions over eight stacked pages,
// each handing its work to the FPGA engine's card jobs:
//  - the cabinet wizard (pages 0-3): cabinet size, output port, rows,
//    columns, offsets and wiring pattern into line_type, then job 1;
//  - load scan (pages 4-5): an output port and a scan file ("jxfile") of the
//    device folder or the USB stick, then job 2 on that file;
//  - curing (page 6): job 3, the cards keep their parameters;
//  - mapping switch (page 7): bit 7 of register 0 on both FPGAs, then job 4
//    with 9 (on) or 0 (off).
// A started job shows the progress ring until the engine reports 100; while
// the ring is up the starts, the menu, Back and the list's navigation do
// nothing. A job is started only when the engine takes it: nothing is
// written before.
#include "gui/page.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class My_lineEdit;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

class SmartMapping : public Page {
    Q_OBJECT
public:
    explicit SmartMapping(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;

    // The scan files offered (absolute paths, device files first).
    QStringList filePaths() const { return file_paths; }
    int localFileCount() const { return local_file_count; }
    int currentPage() const { return current_page; }
    int scanFileCount() const { return scan_file_count; }
    int stackIndex() const;

    // Folders of the scan files and how many are offered at most.
    static const char *const kDeviceDir;
    static const char *const kUsbDir;
    static constexpr int kMaxFiles = 100;
    // The scan files of a folder (absolute paths, sorted by name ignoring
    // case), at most `limit`.
    static QStringList scanFiles(const char *dir, int limit);

signals:
    void sig_qround_bar_update(int percent);

public slots:
    void on_Button_shortcut_clicked();
    void on_Button_loadscan_clicked();
    void on_Button_paraweld_clicked();
    void on_Button_mapping_clicked();
    void on_Button_next_clicked();
    void on_Button_front_2_clicked();
    void on_Button_next_2_clicked();
    void on_Button_front_3_clicked();
    void on_Button_route_clicked();
    void on_Button_cancel_clicked();
    void on_Button_send_clicked();
    void on_Button_wlan1_clicked();
    void on_Button_wlan2_clicked();
    void on_Button_wlan3_clicked();
    void on_Button_wlan5_clicked();
    void on_Button_wlan6_clicked();
    void on_Button_wlan7_clicked();
    void on_Button_next_5_clicked();
    void on_Button_front_6_clicked();
    void on_Button_load_clicked();
    void on_Button_confirm_clicked();
    void on_Button_mapping_state_clicked();
    void zuv_button_wlan_clicked();
    void zuv_button_route_clicked();
    void zuv_button_file_clicked();
    void zuv_Button_previous_clicked();
    void zuv_Button_next_clicked();
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);

protected:
    // Not while a progress ring is up.
    bool backAllowed() const override;

private:
    void buildForm();
    void buildWizard();
    void buildLoadPages();
    void button_select(QPushButton *button);
    // A menu function's button and stacked page; false (nothing done) while a ring is up.
    bool menuSelect(const char *name, int page);
    void groupSelect(int group, int which);
    void wlan_init(int which);
    void line_select(int pattern);
    void showPage(int index);
    void stepTexts();
    void countScanFiles();
    void buildFileList();
    void scan_file_list();
    void rowStyle(int row, bool selected);
    // Starts job `op` with `arg` and shows the ring; false when refused.
    bool startJob(uint8_t op, uint32_t arg);
    bool mappingOn() const;
    void showMappingState(bool on);
    uint16_t fieldValue(const char *name) const;
    QPushButton *button(const char *name) const;

    QStackedWidget *stack = nullptr;
    QPushButton *current_menu_button = nullptr;
    QPushButton *current_group_button = nullptr;
    int port_group = 0;
    int port_tile = 0;
    QFrame *port_frame = nullptr;
    QFrame *tile_frames[8] = {};
    int scan_file_count = 0;
    int file_list_shown = 0;

    QStringList file_paths;
    int local_file_count = 0;
    int file_total = 0;
    int current_page = 0;
    int last_page = 0;
    int file_index = 0;
    QString file_row_paths[5];
    QFrame *file_frame = nullptr;
    QLabel *file_labels[5] = {};
};

// The page while it exists.
extern SmartMapping *g_smartmapping;
