#include "gui/screen_stack.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

ScreenStack *g_stack = nullptr;

bool onScreen(const QWidget *w)
{
    return w && w->isWindow() && w->windowType() != Qt::Desktop && w->isVisible() && !w->isMinimized() &&
           !w->testAttribute(Qt::WA_DontShowOnScreen);
}

// A window that hides everything behind it.
bool coversScreen(const QWidget *w)
{
    return w->geometry().contains(QRect(0, 0, ScreenStack::kWidth, ScreenStack::kHeight)) &&
           !w->testAttribute(Qt::WA_TranslucentBackground) && w->windowOpacity() >= 1.0;
}

// Windows and dialogs that nobody placed go to the screen's corner before
// they appear (a dialog would otherwise be centred on whatever screen the
// platform reports): their contents start at 0,0, whatever frame a platform
// draws around them. Pop-ups and tool tips place themselves.
void placeAtOrigin(QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    if ((type == Qt::Window || type == Qt::Dialog) && !w->testAttribute(Qt::WA_Moved))
        w->setGeometry(QRect(QPoint(0, 0), w->size()));
}

} // namespace

ScreenStack *ScreenStack::instance() { return g_stack; }

void ScreenStack::install()
{
    if (g_stack || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    g_stack = new ScreenStack();
    g_stack->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_stack);
}

bool ScreenStack::installed() { return g_stack != nullptr; }

bool ScreenStack::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::ZOrderChange)
        return false;
    if (!watched->isWidgetType())
        return false;
    QWidget *w = static_cast<QWidget *>(watched);
    if (!w->isWindow() || w->windowType() == Qt::Desktop)
        return false;
    switch (type) {
    case QEvent::Show:
        // Sent before the window reaches the screen and before a dialog
        // would centre itself.
        placeAtOrigin(w);
        toFront(w);
        break;
    case QEvent::ZOrderChange:
        // raise() of a shown window; the program never lowers one.
        if (w->isVisible())
            toFront(w);
        break;
    default:
        remove(w);
        break;
    }
    return false;
}

void ScreenStack::toFront(QWidget *window)
{
    remove(window);
    m_order.append(window);
}

void ScreenStack::remove(QWidget *window)
{
    for (int i = m_order.size() - 1; i >= 0; --i)
        if (!m_order[i] || m_order[i] == window)
            m_order.removeAt(i);
}

QList<QWidget *> ScreenStack::windows()
{
    QList<QWidget *> tracked;
    if (g_stack)
        for (const QPointer<QWidget> &w : g_stack->m_order)
            if (onScreen(w))
                tracked.append(w);
    QList<QWidget *> out;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        for (QWidget *w : QApplication::topLevelWidgets())
            if (onScreen(w) && !tracked.contains(w))
                out.append(w);
    return out + tracked;
}

QWidget *ScreenStack::front()
{
    const QList<QWidget *> all = windows();
    return all.isEmpty() ? nullptr : all.last();
}

QWidget *ScreenStack::windowAt(const QPoint &screenPos)
{
    const QList<QWidget *> all = windows();
    for (int i = all.size() - 1; i >= 0; --i)
        if (all[i]->geometry().contains(screenPos))
            return all[i];
    return nullptr;
}

QImage ScreenStack::grab()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(Qt::black);
    const QList<QWidget *> all = windows();
    int first = 0;
    for (int i = all.size() - 1; i >= 0; --i) {
        if (coversScreen(all[i])) {
            first = i;
            break;
        }
    }
    QPainter painter(&image);
    for (int i = first; i < all.size(); ++i)
        painter.drawPixmap(all[i]->geometry().topLeft(), all[i]->grab());
    return image;
}
