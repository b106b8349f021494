#pragma once
// The receiving-card self-recovery sub-page of the advanced settings: Check
// starts the engine's card check, Recover its self-recovery of the card the
// check found; both behind the progress ring. The list shows, five rows a
// page, the cards the last check found: a copy of the engine's locked record
// taken on refresh events 1 and 99 while the sub-page is chosen (the engine
// never writes into the page).
#include <QObject>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;
class Page;

class SelfRecovery : public QObject {
    Q_OBJECT
public:
    // Builds the sub-page's widgets on `container`; `page` shows the ring
    // and carries the progress signal (`progress`, a signal of `page`).
    SelfRecovery(Page *page, QWidget *container, const char *progressSignal);

    // The sub-page was chosen: the button looks and the list.
    void open();
    // A refresh of the page while the sub-page is chosen (`shown`).
    void refresh(int event, bool shown);
    void language_changed();

    QStringList entries() const { return m_entries; }
    int listPage() const { return m_page; }
    bool needUpdate() const { return m_needUpdate; }

    static QString rowText(const QStringList &fields);

public slots:
    void on_Button_check_clicked();
    void on_Button_self_recovery_clicked();
    void zuv_button_rcv_data_list_file_clicked();
    void zuv_Button_previous_clicked();
    void zuv_Button_next_clicked();

private:
    void rcv_self_recovery_file_list();
    void take_record();
    bool startJob(uint8_t op, uint32_t arg);
    void mark(QPushButton *on, QPushButton *off);
    QPushButton *button(const char *name) const;

    Page *m_owner;
    QWidget *m_container;
    const char *m_signal;
    QFrame *m_frame = nullptr;
    QStringList m_entries;
    int m_page = 0;
    int m_lastPage = 0;
    int m_selected = 0;
    bool m_needUpdate = false;
    QLabel *m_rows[5] = {};
};
