/*
 * Builds the user-mode window's sixteen slot tiles and, in the save window, its only-empty box and
 * overwrite warning. The constructor builds the tiles from the GUI's copy of the slots and the
 * current mode index, then either deletes the save-only widgets or places and fills them. open()
 * sets geometry and title and must be called before the window shows. Each slot gets a tile frame
 * with a picture and an in-use label inside it, plus a number badge and a transparent button that
 * are direct children of the window and are moved with the tile.
 */
#include "gui/usermodewindow.h"

#include "core/block_settings.h"
#include "gui/gui_handoff.h"
#include "gui/gui_language.h"
#include "gui/text_fit.h"
#include "ui_usermodewindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

// Overwritten slot by slot by each new window's buildTiles; the entries point at tiles owned by
// that window.
QFrame *g_mode[16] = {nullptr};
uint8_t g_mode_select = 0;
uint8_t g_mode_blank_check = 0;

namespace {

// Grid position p (0-15) of a tile inside the window.
QPoint gridCorner(int p) { return QPoint(10 + 160 * (p % 4), 38 + 70 * (p / 4)); }

} // namespace

QString UserModeWindow::tileStyle(bool saved)
{
    // Saved slots are drawn dark, empty slots light grey.
    return saved ? QStringLiteral("background-color: #212435;border-radius:5px;")
                 : QStringLiteral("background-color: #B2B2B2;border-radius:5px;");
}

QString UserModeWindow::selectedTileStyle() { return QStringLiteral("background-color: #00D65B;border-radius:5px;"); }

UserModeWindow::UserModeWindow(QWidget *parent, bool save, bool onlyEmpty)
    : QWidget(parent), ui(new Ui::UserModeWindow)
{
    ui->setupUi(this);
    // A QWidget subclass paints its style sheet's background only when asked.
    setAttribute(Qt::WA_StyledBackground);
    // Kept hidden until open() gives it its geometry and title.
    hide();
    mode_title = ui->mode_title;
    mode_blank_box = ui->mode_blank_box;
    mode_warn_icon = ui->mode_warn_icon;
    mode_warn_text = ui->mode_warn_text;
    buildTiles(onlyEmpty);
    // In the load window the save-only widgets are deleted and the title is left for open().
    if (!save) {
        dropSaveParts();
        return;
    }
    // Chinese texts are shorter, so the box starts further right; its right edge stays at x = 644
    // either way (475 + 170 - 1 or 425 + 220 - 1).
    const bool chinese =
        GuiLanguage::variant() == GuiLanguage::Chinese || GuiLanguage::variant() == GuiLanguage::Traditional;
    const int x = chinese ? 475 : 425;
    mode_blank_box->setGeometry(x, 5, 644 - x + 1, 28);  // 170 or 220 wide
    TextFit::setText(mode_blank_box, GuiLanguage::text("仅看空用户模式", "Just bearish user mode", "Только пустые слоты",
                                                       "Chế độ người dùng giảm", "僅看空用戶模式"));
    // Reflects the shared filter state, so a window rebuilt after a filter change shows the box as
    // it was left.
    mode_blank_box->setChecked(g_mode_blank_check == 1);
    GuiLanguage::setPixmap(mode_warn_icon, GuiLanguage::png(QStringLiteral("warning")));
    TextFit::setText(mode_warn_text, GuiLanguage::text(
        "保存至非空用户模式，会覆盖其数据！", "To keep the empty user mode, overwrite the data!",
        "Имеющейся данные в слоте перезапишутся при сохранении", "Để giữ chế độ người dùng trống, hãy ghi đè dữ liệu!",
        "保存至非空用戶模式，會覆蓋其數據！"));
}

UserModeWindow::~UserModeWindow() { delete ui; }

void UserModeWindow::dropSaveParts()
{
    // Deleting each widget also removes it from the window; the copies in ui are nulled too, so
    // neither the members nor the form object keep a pointer to a deleted widget.
    delete mode_blank_box;
    delete mode_warn_icon;
    delete mode_warn_text;
    mode_blank_box = nullptr;
    mode_warn_icon = nullptr;
    mode_warn_text = nullptr;
    ui->mode_blank_box = nullptr;
    ui->mode_warn_icon = nullptr;
    ui->mode_warn_text = nullptr;
}

void UserModeWindow::buildTiles(bool onlyEmpty)
{
    // Compared below with s + 1, so it counts slots from 1; 0 or any value above 16 marks no slot
    // as in use.
    const int current = BlockSettings::currentModeIndex(GuiHandoff::view());
    const USER_MODE_SLOT *modes = GuiHandoff::userModes();
    // With slots 0 and 2 saved and slots 1 and 3 empty under onlyEmpty, slot 1 moves to grid
    // position 0 and slot 3 to position 1, while their badges still read 2 and 4.
    int k = 0;  // next grid position of an empty slot while only those show
    for (int s = 0; s < 16; ++s) {
        const QPoint corner = gridCorner(s);
        const bool saved = modes[s].stored();
        QFrame *tile = new QFrame(this);
        tile->setObjectName(QStringLiteral("mode_tile_%1").arg(s));
        tile->setGeometry(QRect(corner, QSize(150, 60)));
        tile->setStyleSheet(tileStyle(saved));
        // The badge and the button are children of the window, not of the tile, so they sit above
        // it and must be moved and hidden separately; the picture and the in-use label are inside
        // the tile and follow it.
        QLabel *badge = new QLabel(this);
        badge->setObjectName(QStringLiteral("mode_badge_%1").arg(s));
        badge->setGeometry(QRect(corner, QSize(24, 24)));
        badge->setStyleSheet(QStringLiteral("background-color: #4777FF;color: #FFFFFF;border-radius:5px;"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setText(QString::asprintf("%d", s + 1));
        QLabel *pic = new QLabel(tile);
        pic->setObjectName(QStringLiteral("mode_picture"));
        pic->setGeometry(59, 14, 32, 32);
        QLabel *inUse = new QLabel(tile);
        inUse->setObjectName(QStringLiteral("mode_in_use"));
        inUse->setGeometry(51, 36, 48, 22);
        inUse->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font: 12px;"));
        inUse->setAlignment(Qt::AlignCenter);
        // The closing soft hyphen of the two Chinese texts is removed by TextFit::setText before
        // display.
        TextFit::setText(inUse, GuiLanguage::text("使用中\xC2\xAD", "Using", "Использовать", "sử dụng", "使用中\xC2\xAD"));
        inUse->hide();
        QPushButton *button = new QPushButton(this);
        // The button's name is the slot index as text, "0" to "15", matching its position in
        // m_buttons.
        button->setObjectName(QString::number(s));
        button->setGeometry(QRect(corner, QSize(150, 60)));
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        // Every button is appended, hidden ones included, so slotButtons() stays indexed by slot.
        m_buttons.append(button);
        g_mode[s] = tile;
        if (saved) {
            GuiLanguage::setPixmap(pic, GuiLanguage::png(QStringLiteral("mode_exist")));
            if (s + 1 == current) {
                // The picture of the in-use slot moves up 7 pixels so the in-use label at y 36
                // fits below it.
                pic->setGeometry(59, 7, 32, 32);
                inUse->show();
            }
            // Hiding the tile also hides its in-use label, which is its child.
            if (onlyEmpty) {
                tile->hide();
                badge->hide();
                pic->hide();
                button->hide();
            }
        } else {
            GuiLanguage::setPixmap(pic, GuiLanguage::png(QStringLiteral("mode_blank")));
            if (onlyEmpty) {
                const QPoint packed = gridCorner(k++);
                tile->move(packed);
                badge->move(packed);
                button->move(packed);
            }
        }
    }
}

void UserModeWindow::open(bool save)
{
    if (save) {
        // The save window starts lower and is 20 pixels taller than the load window.
        setGeometry(62, 67, 652, 342);
        TextFit::setText(mode_title, GuiLanguage::text("用户模式保存", "User mode save", "Сохранение настроек",
                                                       "Chế độ lưu", "用戶模式保存"));
    } else {
        setGeometry(62, 5, 652, 322);
        TextFit::setText(mode_title, GuiLanguage::text("用户模式调用", "User mode invocation", "Загрузка настроек",
                                                       "Điều chỉnh chế độ", "用戶模式調用"));
    }
    show();
    raise();
}
