/*
 * Builds the key/value text dump of what the screen shows, and lets any thread obtain it. lines()
 * runs on the GUI thread and reads the focus id, the front window, the text or state picture of
 * each named visible widget, the shown keypad, the progress ring and the notice. collect() calls
 * lines() directly on the GUI thread. From any other thread it adds a promise to a list guarded by
 * g_requestsMutex, posts serveRequests to the application's event loop, and waits on the matching
 * future. One served call answers every caller waiting at that moment with a single snapshot.
 */
#include "gui/gui_state.h"

#include "core/global.h"
#include "gui/numberkeyboard.h"
#include "gui/page.h"
#include "gui/QRoundProgressBar.h"
#include "gui/screen_stack.h"
#include "gui/tip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <chrono>
#include <future>
#include <mutex>
#include <memory>

namespace {

// Newlines become spaces so that each value stays on one dump line: "No\nsignal" gives "No
// signal".
std::string flat(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.toStdString();
}

// The object names from `root` (left out) down to `w`, unnamed ones skipped.
QString pathFrom(const QWidget *root, const QWidget *w)
{
    QStringList names;
    // Walks up from `w` and stops at `root` or at a null parent. Prepending puts the outermost
    // name first, which gives "frame/source_frame/name_0".
    for (const QWidget *p = w; p && p != root; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            names.prepend(p->objectName());
    return names.join(QLatin1Char('/'));
}

// A widget that is not a label, line edit or button gives an empty string, and addFields treats
// that as no text.
QString displayedText(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return QString();
}

void addFields(QWidget *page, GuiState::Lines &out)
{
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // The path key needs an object name. isVisibleTo keeps the widgets that would show along
        // with the page, even while the page itself is hidden.
        if (w->objectName().isEmpty() || !w->isVisibleTo(page))
            continue;
        const QString text = displayedText(w);
        if (!text.isEmpty())
            out.emplace_back("field." + pathFrom(page, w).toStdString(), flat(text));
        // A picture that stands for a state (a link, a signal): its name.
        const QString png = w->property("png").toString();
        // The image line is written only when there is no text, so each widget adds at most one
        // line.
        if (text.isEmpty() && !png.isEmpty())
            out.emplace_back("image." + pathFrom(page, w).toStdString(), png.toStdString());
    }
}

// The keypad on screen (the shared one or a page's own), else the shared one.
NumberKeyboard *keypadShown()
{
    // Returns the first visible keypad among the top-level widgets, or nullptr when none is
    // visible.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *k = qobject_cast<NumberKeyboard *>(w))
            if (k->isVisible())
                return k;
    return nullptr;
}

} // namespace

GuiState::Lines GuiState::lines()
{
    Lines out;
    const int focus = g_page_focus.load();
    out.emplace_back("page", std::to_string(focus));
    QWidget *front = ScreenStack::front();
    // The key is written even when no window is in front, with an empty value, so the dump always
    // has it.
    out.emplace_back("window", front ? front->objectName().toStdString() : std::string());
    // Field lines are added only when Page::find returns a live page for the focus id.
    if (Page *page = Page::find(focus)) {
        out.emplace_back("page.class", page->metaObject()->className());
        addFields(page, out);
    }
    NumberKeyboard *k = keypadShown();
    out.emplace_back("keypad.visible", k ? "1" : "0");
    if (k) {
        out.emplace_back("keypad.title", flat(k->findChild<QLabel *>(QStringLiteral("label"))->text()));
        out.emplace_back("keypad.display", flat(k->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text()));
    }
    // The progress ring of a card job.
    out.emplace_back("ring.visible", g_qround_bar ? "1" : "0");
    if (g_qround_bar)
        out.emplace_back("ring.value", std::to_string(int(g_qround_bar->value())));
    const bool notice = g_tip && g_tip->isVisible();
    out.emplace_back("notice.visible", notice ? "1" : "0");
    // The count is written even when the notice is hidden, and is 0 when g_tip is null.
    out.emplace_back("notice.count", std::to_string(g_tip ? g_tip->created() : 0));
    if (notice)
        if (QLabel *text = g_tip->findChild<QLabel *>(QStringLiteral("tip_text")))
            out.emplace_back("notice.text", flat(text->text()));
    return out;
}

namespace {
// Requests of other threads, taken by the GUI thread under the same lock; the
// queued call carries nothing.
std::mutex g_requestsMutex;
// The shared_ptr keeps each promise alive in this list after a caller that timed out has returned,
// so set_value still has a target.
std::vector<std::shared_ptr<std::promise<GuiState::Lines>>> g_requests;

void serveRequests()
{
    std::vector<std::shared_ptr<std::promise<GuiState::Lines>>> taken;
    {
        std::lock_guard<std::mutex> lock(g_requestsMutex);
        // The list is swapped out under the lock and answered outside it, so callers adding
        // requests are not blocked while lines() runs. The list is empty when an earlier queued
        // call already took these requests.
        taken.swap(g_requests);
    }
    if (taken.empty())
        return;
    const GuiState::Lines now = GuiState::lines();
    for (const auto &request : taken)
        request->set_value(now);
}
} // namespace

GuiState::Lines GuiState::collect(int timeoutMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application there is no GUI thread to ask, so the result is an empty list.
    if (!app)
        return {};
    // On the GUI thread, waiting would block the very loop that must run the queued call. The
    // lines are therefore built directly.
    if (QThread::currentThread() == app->thread())
        return lines();
    auto result = std::make_shared<std::promise<Lines>>();
    std::future<Lines> done = result->get_future();
    {
        std::lock_guard<std::mutex> lock(g_requestsMutex);
        g_requests.push_back(result);
    }
    // The queued call carries no request. Any call serves all the requests pending when it runs,
    // so a later call finds an empty list and returns.
    QMetaObject::invokeMethod(app, [] { serveRequests(); }, Qt::QueuedConnection);
    // After a timeout (2000 ms by default) the request stays in the list and is answered later,
    // with no one left to read the answer.
    if (done.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return {{"busy", "1"}};
    return done.get();
}
