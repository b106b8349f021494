#pragma once
// The full-screen notice shown while firmware is received or installed: an
// image that bounces gently and a text with animated dots, driven by the tick.
#include <QDialog>

class QLabel;

class FirmwareUpdate : public QDialog {
    Q_OBJECT
public:
    explicit FirmwareUpdate(QWidget *parent = nullptr);
    ~FirmwareUpdate() override;

    void update_time_deal();
    void language_changed();
    void handleTimerID1();
    void handleTimerID2();

    QLabel *imageLabel() const { return m_image; }
    QLabel *textLabel() const { return m_text; }
    QLabel *dotsLabel() const { return m_dots; }
    int imageY() const { return m_y; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void placeText(const QString &text, int perChar);

    QLabel *m_image = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_dots = nullptr;
    int m_timer1 = -1;
    int m_timer2 = -1;
    int m_x = 336;
    int m_y = 176;
    int m_dotCount = 0;
    uint8_t m_down = 1;
};

// The screen while it exists (GUI thread only).
extern FirmwareUpdate *g_move_update;

// GUI thread: show (creating when needed) and close the screen.
void firmware_update_start();
void firmware_update_over();
