#pragma once
// Page 10, communication: the serial tab shows the control link's fixed
// setting (115200 baud, 8 data bits, 1 stop bit); the network tab edits the
// Ethernet address, mask and gateway octet by octet on the shared keypad and
// applies them (settings file, then eth0); the USB tab holds the upgrade from
// a stick: it lists the packages found (file names, the ones the upgrade
// takes first marked), starts the upgrade through the FPGA engine once per
// visit of the page and shows the engine's report (event 104). The gateway's
// first three octets follow the address's as they are typed. Apply takes only three well-formed addresses (every octet 0..255, a
// contiguous mask): anything else is refused and nothing is written.
#include "gui/page.h"

#include <QString>
#include <QStringList>
#include <vector>

class My_lineEdit;
class QFrame;
class QPushButton;
class QStackedWidget;

class LinkOption : public Page {
    Q_OBJECT
public:
    explicit LinkOption(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;

    // The address, mask or gateway as the rows now compose it ("a.b.c.d").
    QString rowAddress(const QString &row) const;

public slots:
    void on_Button_com_clicked();
    void on_Button_wlan_clicked();
    void on_Button_usb_clicked();
    void on_Button_direct_clicked();
    void on_Button_IP_clicked();
    void on_Button_net_apply_clicked();
    void on_Button_net_cancel_clicked();
    void on_Button_ok_clicked();
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);

private:
    void buildTabs();
    void buildSerialPage(QWidget *page);
    void buildNetworkPage(QWidget *page);
    void fillRow(const QString &row, const QString &address);
    void selectTab(QPushButton *tab, int index);
    void highlight(QPushButton *on, QPushButton *off);
    void setMode(bool direct);
    // True when the three rows hold addresses that may be applied.
    bool rowsValid() const;
    void buildUsbPage(QWidget *page);
    // The packages of the stick's upgrade folder, and the list frame from them.
    void get_file_list_smartpath();
    void rcv_self_recovery_file_list();
    void menulist_button_ok_page();
    bool usbTabShown() const;

    QStackedWidget *stack = nullptr;
    QPushButton *current_tab = nullptr;
    QString edited_field;
    QStringList package_paths;
    std::vector<bool> row_marks;
    bool upgrade_started = false;
    QFrame *file_frame = nullptr;
};

// The page while it exists.
extern LinkOption *g_linkoption;
