/*
 * Runs the receiving-card check and recovery sub-page on a container supplied by its page. The
 * constructor builds the fixed labels and two buttons and relays the engine's progress through the
 * page's signal. open and refresh copy the engine's record into m_entries.
 * rcv_self_recovery_file_list then rebuilds the list frame from m_entries and m_page on every
 * call. Check and Recover both go through startJob, which feeds a new progress ring.
 */
#include "gui/system/selfrecovery.h"

#include "fpga/card_progress.h"
#include "fpga/fpga_manage.h"
#include "fpga/recovery_result.h"
#include "gui/QRoundProgressBar.h"
#include "gui/gui_language.h"
#include "gui/page.h"
#include "gui/page_widgets.h"
#include "gui/text_fit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

const char *const kSelected = "background-color:#4777FF;color:#FFFFFF";
const char *const kDeselected = "background-color:#10101C;color:#FFFFFF";
const char *const kRowOn = "background-color:#4777FF;color: #FFFFFF;";
const char *const kRowOff = "background-color: rgb(33, 36, 53);color: #FFFFFF";

// A card job of the engine runs.
bool jobRunning()
{
    const fpga_manage *engine = fpga_manage::p_fpga_manage;
    return engine && engine->job() != 0;
}

} // namespace

SelfRecovery::SelfRecovery(Page *page, QWidget *container, const char *progressSignal)
    : QObject(page), m_owner(page), m_container(container), m_signal(progressSignal)
{
    for (const char *name : {"label_para_file", "label_para_name"}) {
        // Character 11 is 'f' only in label_para_file, which goes on the left; label_para_name
        // goes on the right. Both labels stay hidden.
        QLabel *l = PageWidgets::plainLabel(container, QString::fromLatin1(name),
                                            name[11] == 'f' ? QRect(10, 10, 200, 28) : QRect(308, 10, 280, 28),
                                            QStringLiteral("color: rgb(255, 255, 255);"));
        l->hide();
    }
    QLabel *update = PageWidgets::plainLabel(container, QStringLiteral("label_rcv_update"), QRect(10, 50, 550, 28),
                                             QStringLiteral("color: rgb(255, 255, 255);"));
    update->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const char *name : {"Button_check", "Button_self_recovery"}) {
        QPushButton *b = new QPushButton(container);
        b->setObjectName(QString::fromLatin1(name));
        // Character 7 is 'c' only in Button_check, which places it to the left of Recover.
        b->setGeometry(name[7] == 'c' ? QRect(120, 340, 150, 50) : QRect(330, 340, 150, 50));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QString::fromLatin1(kDeselected));
    }
    // button() finds both buttons again by object name among the container's descendants and
    // returns null for a missing name. Callers use the result directly, so these names must exist
    // there and stay unique.
    connect(button("Button_check"), &QPushButton::clicked, this, &SelfRecovery::on_Button_check_clicked);
    connect(button("Button_self_recovery"), &QPushButton::clicked, this, &SelfRecovery::on_Button_self_recovery_clicked);
    // The engine's progress reaches the page queued: once the page is gone
    // nothing is delivered.
    if (fpga_manage *engine = fpga_manage::p_fpga_manage)
        connect(engine->check_progress(), SIGNAL(progress(int)), page, progressSignal, Qt::QueuedConnection);
}

QPushButton *SelfRecovery::button(const char *name) const
{
    return m_container->findChild<QPushButton *>(QString::fromLatin1(name));
}

void SelfRecovery::language_changed()
{
    static const PageWidgets::Text kTexts[] = {
        {"label_rcv_update", "接收卡更新", "Receiving card update", "Получить обновление карты",
         "Nhận thông tin cập nhập về thẻ", "接收卡更新"},
        {"Button_check", "查询", "Check", "Считать", "Tìm hiểu", "查詢"},
        {"Button_self_recovery", "恢复", "Recover", "Восстановить", "Phục hồi", "恢複"},
    };
    PageWidgets::setTexts(m_container, kTexts);
    // The list is rebuilt only once it exists, so its row texts and its empty-list message follow
    // the new language.
    if (m_frame)
        rcv_self_recovery_file_list();
}

void SelfRecovery::open()
{
    button("Button_check")->setStyleSheet(QString::fromLatin1(kDeselected));
    button("Button_self_recovery")->setStyleSheet(QString::fromLatin1(kDeselected));
    take_record();
    rcv_self_recovery_file_list();
}

void SelfRecovery::take_record()
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    m_entries = engine ? engine->recovery_record().copy().entries : QStringList();
    // The list shows five entries a page. For example, 11 entries give (11 - 1) / 5 = 2, so pages
    // 0..2; 5 entries give 0.
    m_lastPage = m_entries.isEmpty() ? 0 : (m_entries.size() - 1) / 5;
    // A shorter record pulls the shown page back to the new last page.
    m_page = qMin(m_page, m_lastPage);
}

void SelfRecovery::refresh(int event, bool shown)
{
    if (!shown || (event != 1 && event != 99))
        return;
    take_record();
    rcv_self_recovery_file_list();
}

QString SelfRecovery::rowText(const QStringList &f)
{
    // The entry needs at least four slash-separated fields. Field 2 is shown in red when it is
    // greater than field 3: in English, 1/3/5/4 gives "Find Screen1, LED3, Rcv5" with the 5 in
    // red. Each field is HTML-escaped because the rows are rich text.
    const bool need = f.at(2).toInt() > f.at(3).toInt();
    const QString rcv = QStringLiteral("<font color = %1 >%2</font>")
                            .arg(need ? QStringLiteral("#FF0000") : QStringLiteral("#FFFFFF"), f.at(2).toHtmlEscaped());
    return GuiLanguage::text("发现", "Find", "Find", "Find", "髮現") + QLatin1Char(' ') +
           GuiLanguage::text("屏幕", "Screen", "Screen", "Screen", "屏幕") + f.at(0).toHtmlEscaped() + QStringLiteral(", ") +
           GuiLanguage::text("网口LED", "LED", "LED", "LED", "網口LED") + f.at(1).toHtmlEscaped() + QStringLiteral(", ") +
           GuiLanguage::text("接收卡", "Rcv", "Rcv", "Rcv", "接收卡") + rcv;
}

void SelfRecovery::rcv_self_recovery_file_list()
{
    // Deleting the frame also deletes its rows and buttons, which are its Qt children. The row
    // pointers are therefore cleared, and the selection returns to row 0, which the loop styles as
    // chosen.
    delete m_frame;
    for (QLabel *&r : m_rows)
        r = nullptr;
    m_selected = 0;
    m_frame = new QFrame(m_container);
    m_frame->setObjectName(QStringLiteral("frame_file"));
    m_frame->setGeometry(10, 90, 580, 240);
    m_frame->setStyleSheet(QStringLiteral("#frame_file{background-color: rgb(33, 36, 53);border:1px solid #FFFFFF;}"));
    const QFont font = PageWidgets::points(m_owner, 15);
    if (m_entries.isEmpty()) {
        QLabel *none = PageWidgets::plainLabel(m_frame, QStringLiteral("label_nocard"), QRect(5, 5, 570, 40), QString::fromLatin1(kRowOff));
        none->setFont(font);
        none->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        TextFit::setText(none, GuiLanguage::text("暂无接收卡需要更新!", "No receiving cards that need to be updated!",
                                                 "Обновление принимающих карт не требуется!",
                                                 "Chưa có thẻ nhận nào để cập nhật!", "暫無接收卡需要更新!"));
    }
    const int end = qMin(m_entries.size(), (m_page + 1) * 5);
    for (int e = m_page * 5; e < end; ++e) {
        const int r = e - m_page * 5;
        const QStringList f = m_entries.at(e).split(QLatin1Char('/'));
        // A short entry leaves its row slot empty, so m_rows[r] stays null.
        if (f.size() < 4)
            continue;
        // This ends up holding the value of the last row built here; a page with no rows keeps the
        // earlier value. Recover refuses while it is true.
        m_needUpdate = f.at(2).toInt() > f.at(3).toInt();
        QLabel *row = new QLabel(m_frame);
        row->setObjectName(QStringLiteral("row_%1").arg(r));
        row->setGeometry(5, 45 * r + 5, 520, 40);
        row->setFont(font);
        row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->setTextFormat(Qt::RichText);
        row->setStyleSheet(QString::fromLatin1(r == 0 ? kRowOn : kRowOff));
        row->setText(rowText(f));
        m_rows[r] = row;
        // The button over the row's area is named by its row number, which the click slot reads
        // back.
        QPushButton *b = PageWidgets::flatButton(m_frame, QString::number(r), row->geometry());
        connect(b, &QPushButton::clicked, this, &SelfRecovery::zuv_button_rcv_data_list_file_clicked);
    }
    const QString arrow = QStringLiteral("background-color: rgb(33, 36, 53);");
    if (m_page >= 1) {
        QPushButton *prev = PageWidgets::imageButton(m_frame, QStringLiteral("previous_button"), QStringLiteral("previous"), QRect(530, 5, 50, 50));
        prev->setStyleSheet(arrow);
        connect(prev, &QPushButton::clicked, this, &SelfRecovery::zuv_Button_previous_clicked);
    }
    if (m_page < m_lastPage) {
        QPushButton *next = PageWidgets::imageButton(m_frame, QStringLiteral("next_button"), QStringLiteral("next"), QRect(530, 185, 50, 50));
        next->setStyleSheet(arrow);
        connect(next, &QPushButton::clicked, this, &SelfRecovery::zuv_Button_next_clicked);
    }
    m_frame->show();
}

void SelfRecovery::zuv_button_rcv_data_list_file_clicked()
{
    bool ok = false;
    const int r = sender() ? sender()->objectName().toInt(&ok) : -1;
    // A sender name that is not a number from 0 to 4, or a slot with no row, changes nothing.
    if (!ok || r < 0 || r > 4 || !m_rows[r])
        return;
    if (m_rows[m_selected])
        m_rows[m_selected]->setStyleSheet(QStringLiteral("background-color: rgb(33, 36, 53);color: #FFFFFF;"));
    m_selected = r;
    m_rows[r]->setStyleSheet(QString::fromLatin1(kRowOn));
}

void SelfRecovery::zuv_Button_previous_clicked()
{
    m_page = qMax(0, m_page - 1);
    rcv_self_recovery_file_list();
}

void SelfRecovery::zuv_Button_next_clicked()
{
    // Next, pressed on the last page, goes back to page 0, while Previous stops at page 0.
    m_page = m_page + 1 > m_lastPage ? 0 : m_page + 1;
    rcv_self_recovery_file_list();
}

void SelfRecovery::mark(QPushButton *on, QPushButton *off)
{
    off->setStyleSheet(QString::fromLatin1(kDeselected));
    on->setStyleSheet(QString::fromLatin1(kSelected));
}

bool SelfRecovery::startJob(uint8_t op, uint32_t arg)
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    // startJob refuses while a ring exists, when there is no engine, or when the engine declines
    // the job. Only after the job starts is the ring created on the page and connected to the
    // page's progress signal through para_sync.
    if (g_qround_bar || !engine || !engine->start_job(op, arg))
        return false;
    QRoundProgressBar::create_qround_bar(m_owner);
    connect(m_owner, m_signal, g_qround_bar, SLOT(para_sync(int)));
    return true;
}

void SelfRecovery::on_Button_check_clicked()
{
    if (jobRunning() || g_qround_bar)
        return;
    if (!startJob(5, 0))
        return;
    // The engine emptied its record for the check.
    m_entries.clear();
    // The list is emptied here without re-reading the record; a later refresh event 1 or 99 fills
    // it again.
    m_page = m_lastPage = 0;
    mark(button("Button_check"), button("Button_self_recovery"));
    rcv_self_recovery_file_list();
}

void SelfRecovery::on_Button_self_recovery_clicked()
{
    // Recover needs no running job, no ring, a non-empty list and m_needUpdate clear.
    if (jobRunning() || g_qround_bar || m_needUpdate || m_entries.isEmpty())
        return;
    if (!startJob(6, 16))
        return;
    mark(button("Button_self_recovery"), button("Button_check"));
    rcv_self_recovery_file_list();
}
