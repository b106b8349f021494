#pragma once
// The advanced settings page over a block of defaults in English, settled
// (shadow equal to the block, no change raised), with finders for its parts.
#include "gui_fixture.h"

#include "core/ram_para_defaults.h"
#include "gui/QRoundProgressBar.h"
#include "gui/system/advancedoption.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

class AdvancedPageTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ram_para_apply_defaults(block());
        block().setU16(RamPara::LANGUAGE, 1);
        settle();
    }
    void TearDown() override
    {
        if (g_qround_bar)
            delete g_qround_bar;
        GuiTest::TearDown();
    }
    // The block as the scaler leaves it after applying it.
    void settle()
    {
        model->ram_para_shadow = model->ram_para;
        ParaHandoff::changed() = 0;
    }
    AdvancedOption *open()
    {
        page = PageFrame::open(g_advancedoption, PageId::Option);
        return page;
    }
    QPushButton *button(const char *name) { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QLabel *label(const QString &name) { return page->findChild<QLabel *>(name); }
    QLabel *label(const char *name) { return label(QString::fromLatin1(name)); }
    // The image a button or label shows.
    static QString png(QObject *w) { return w->property("png").toString(); }
    int outer() { return page->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(); }
    int inner() { return page->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"))->currentIndex(); }

    AdvancedOption *page = nullptr;
};
