#pragma once
// Page 10, communication: the serial tab shows the control link's fixed
// setting (115200 baud, 8 data bits, 1 stop bit); the network tab edits the
// Ethernet address, mask and gateway octet by octet on the shared keypad and
// applies them (settings file, then eth0); the USB tab holds the upgrade from
// a stick. The gateway's first three octets follow the address's as they are
// typed. Apply takes only three well-formed addresses (every octet 0..255, a
// contiguous mask): anything else is refused and nothing is written.
#include "gui/page.h"

#include <QString>

class My_lineEdit;
class QPushButton;
class QStackedWidget;

class LinkOption : public Page {
    Q_OBJECT
public:
    explicit LinkOption(QWidget *parent = nullptr);

    void language_changed() override;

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

    QStackedWidget *stack = nullptr;
    QPushButton *current_tab = nullptr;
    QString edited_field;
};

// The page while it exists.
extern LinkOption *g_linkoption;
