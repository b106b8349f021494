// The two dialogs nothing opens: their forms, and their one button closing
// them with "accepted".
#include "gui_fixture.h"

#include "gui/system/about.h"
#include "gui/system/dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using AboutDialogTest = GuiTest;

// Used by both tests below: D must own a QPushButton named "pushButton", and the template keyword
// is needed because d has a dependent type. The helper checks that one click emits accepted
// exactly once, hides the dialog and leaves its result at QDialog::Accepted.
template <typename D>
void buttonAccepts(D &d)
{
    // The dialog is shown first so that the isVisible check after the click proves the click hid
    // it.
    d.show();
    // The spy is attached before the click so that it counts only the emission from that click.
    QSignalSpy accepted(&d, &QDialog::accepted);
    d.template findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

TEST_F(AboutDialogTest, AboutShowsItsCaptionAndCloses)
{
    // About keeps a fixed 800x480 form with its button at the top left and a large label in the
    // middle; its layout is checked before the shared close check.
    About about;
    EXPECT_EQ(about.size(), QSize(800, 480));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Dialog"));
    QPushButton *b = about.findChild<QPushButton *>(QStringLiteral("pushButton"));
    EXPECT_EQ(b->geometry(), QRect(10, 10, 120, 60));
    EXPECT_EQ(b->text(), QStringLiteral("<主界面"));
    EXPECT_EQ(b->font().pointSize(), 20);
    QLabel *l = about.findChild<QLabel *>(QStringLiteral("label"));
    EXPECT_EQ(l->geometry(), QRect(180, 180, 311, 141));
    EXPECT_EQ(l->text(), QStringLiteral("版本号"));
    EXPECT_EQ(l->font().pointSize(), 30);
    buttonAccepts(about);
}

TEST_F(AboutDialogTest, DialogHasOneExitButtonAndCloses)
{
    // Dialog has the same size and title as About, but its single button sits at the lower right
    // and sets the Arial family.
    Dialog dialog;
    EXPECT_EQ(dialog.size(), QSize(800, 480));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
    QPushButton *b = dialog.findChild<QPushButton *>(QStringLiteral("pushButton"));
    EXPECT_EQ(b->geometry(), QRect(620, 350, 151, 111));
    EXPECT_EQ(b->text(), QStringLiteral("退出"));
    EXPECT_EQ(b->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(b->font().pointSize(), 20);
    buttonAccepts(dialog);
}

} // namespace
