#pragma once
// The LCD as the operator sees it: the program's top-level windows in the
// order they are stacked on the 800x480 screen. A window goes to the front
// when it is shown or raised, and leaves the stack when it is hidden, as on
// the board's frame buffer. Windows that place nothing themselves (the pages,
// the main window, the upgrade screen) sit at 0,0 on every platform, so that
// no platform centres them on a screen of another size.
//
// The screenshot command's picture is grab() (the start-up hands it to the
// command), and the host's touch reports are delivered to the window in front
// at the touched point, so the picture, the touches and the page in front
// always agree.
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class ScreenStack : public QObject {
public:
    static constexpr int kWidth = 800, kHeight = 480;

    // Starts following the windows; call once the QApplication exists and
    // before the first window is shown. Further calls do nothing.
    static void install();
    static bool installed();

    // The visible top-level windows, the back one first. Windows shown
    // before install() come first, in no particular order.
    static QList<QWidget *> windows();
    // The window in front (null when none is visible).
    static QWidget *front();
    // The front-most visible window containing the screen point (null: none).
    static QWidget *windowAt(const QPoint &screenPos);

    // The 800x480 screen: every visible window painted back to front.
    static QImage grab();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenStack() = default;
    static ScreenStack *instance();
    void toFront(QWidget *window);
    void remove(QWidget *window);

    QList<QPointer<QWidget>> m_order;  // back first
};
