#pragma once
// The base of every page of the touch screen behind the main menu: a modal
// QDialog that knows its id (PageId, what g_page_focus holds while it is in
// front), its global pointer, the page it was opened from, its refresh, its
// language hook and Back. The status screen (LockWindow) and the main menu
// (MainWindow) are not pages of this kind.
//
// A page
//  - derives from Page and names its id, its global pointer and itself:
//        InputChoose::InputChoose(QWidget *parent)
//            : Page(PageId::InputChoose, g_inputchoose, this, parent)
//    then builds its form (setupUi, or PageFrame::setup for a page built in
//    code, followed by QMetaObject::connectSlotsByName once), does its own
//    set-up and calls language_changed() last. It writes nothing to the
//    parameter block while it opens;
//  - is opened with PageFrame::open by the page it returns to: created with
//    no parent, stored in its global pointer, its id put in g_page_focus,
//    run modally;
//  - is refreshed through syncUpdate(event) while it is in front: the
//    refresh dispatcher reaches the live page of each id through
//    GuiPages::refresh (the hook SyncUpdate::page_refresh). Page::syncUpdate
//    re-translates the page when the block's language changed; a page that
//    shows more overrides it and calls Page::syncUpdate first;
//  - reads the block through GuiHandoff::view() (its own kept writes on top)
//    or GuiHandoff::copy() (live and shadow, for comparing), never the model
//    itself, and writes through GuiHandoff::write;
//  - leaves by Back, the base's slot on_Button_back_clicked, connected by
//    name to the form's "Button_back" and called by the idle handling.
//    A page never declares that slot again (the name connection would then
//    run Back twice per click): it refuses Back through backAllowed(). Back
//    closes the page (deleted on close), clears its global pointer and
//    returns to the page it was opened from through PageFrame: that page's
//    returnedFrom() (language_changed() and what else it refreshes) and its
//    id in g_page_focus.
//
// Texts: every page takes its texts from per-label tables of the five
// literals (GuiLanguage::text(zh, en, ru, vn, tw)) in language_changed(), and
// its pictures from GuiLanguage::png. QTranslator with retranslateUi was
// weighed and not taken: the texts are given per language as literal
// strings, used as they stand, typos included, so there is no source
// language to key a catalogue on (one English text has different Chinese
// texts on different labels, and some Chinese texts serve both Chinese
// variants); the language also chooses pictures and their sizes, which a
// translator does not carry, and falls back to English by a bit mask that a
// translator does not know; a translator re-translates every window at once
// on its own event, while the pages re-translate when they are refreshed or
// returned to; and retranslateUi would put the forms' placeholder texts back
// over what the pages set at run time. With the tables, each label's five
// texts stand together in the page that shows them, where they can be read
// against the page's text table.
#include "core/page_id.h"

#include <QDialog>
#include <functional>

class Page : public QDialog {
    Q_OBJECT
public:
    // `global` is the page's global pointer, `self` the page (its `this`):
    // while the global pointer names this page, Back and the destructor
    // clear it.
    template <typename P>
    Page(PageId::Value id, P *&global, P *self, QWidget *parent) : Page(id, parent)
    {
        m_release = [&global, self] {
            if (global == self)
                global = nullptr;
        };
    }
    ~Page() override;

    PageId::Value pageId() const { return m_id; }
    // The page Back returns to (the main menu until PageFrame::open says).
    PageId::Value opener() const { return m_opener; }

    // The refresh while the page is in front (event: the refresh's code).
    virtual void syncUpdate(int event);
    virtual void language_changed() = 0;
    // A page opened from this one went back to it: re-translate (texts may
    // have changed meanwhile) and refresh what the page shows.
    virtual void returnedFrom(PageId::Value page);

    // The page of `id` from its creation until its Back (or its end), else
    // null. GUI thread only.
    static Page *find(int id);

public slots:
    void on_Button_back_clicked();

protected:
    // False while the page may not be left (Back does nothing then).
    virtual bool backAllowed() const { return true; }

private:
    friend class PageFrame;
    Page(PageId::Value id, QWidget *parent);
    // The page is gone for the others: its global pointer and find().
    void release();

    PageId::Value m_id;
    PageId::Value m_opener = PageId::MainWindow;
    std::function<void()> m_release;
};
