#pragma once
// The shared timed notice: a check mark after a save, texts for the USB
// stick. Shown modally; the tick hides it after 300 ticks. A notice asked for
// while one is showing replaces its content at once and keeps its time.
#include <QDialog>
#include <atomic>
#include <cstdint>

class QFrame;
class QLabel;

// 1 while a notice is shown; read by the tick.
extern std::atomic<uint8_t> g_tip_flag;

class TIP : public QDialog {
    Q_OBJECT
public:
    explicit TIP(QWidget *parent = nullptr);
    ~TIP() override;

    // Kind 1 done, 3 stick connected, 4 stick unplugged, 5 reading; any other
    // kind removes the content. Returns when the notice has gone.
    void tip_create(int kind);
    void tip_show();
    // Per tick while g_tip_flag is set.
    void tip_outtime_deal();

    int counter() const { return m_counter; }
    // How many notices with content were asked for since start.
    int created() const { return m_created; }
    QFrame *frame() const { return m_frame; }
    // The text of kinds 3-5 in the current language (empty for others).
    static QString kindText(int kind);

private:
    QFrame *m_frame = nullptr;
    int m_counter = 0;
    int m_created = 0;
};

// The shared notice the main window makes.
extern TIP *g_tip;
