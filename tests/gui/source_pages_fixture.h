#pragma once
// The source choice and crop pages: a block with no crops and window 1 on
// HDMI1, helpers that lay out crop records and find what the list shows.
#include "gui_fixture.h"

#include "platform/paths.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class SourcePagesTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RAM_PARA_BLOCK &b = block();
        clearCrops();
        for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
            b.setU16(RamPara::window(w) + RamPara::WIN_ON, w == 0 ? 1 : 0);
            b.setU16(RamPara::window(w) + RamPara::WIN_SOURCE, 2);
        }
        for (int i = 0; i < RamPara::INPUT_COUNT; ++i)
            for (size_t f = 0; f < RamPara::INPUT_SUMMARY_SIZE; f += 2)
                b.setU16(RamPara::inputSummary(i) + f, 0);
        b.setU16(RamPara::CURRENT_MODE, 3);
        settle();
    }

    void clearCrops()
    {
        for (int k = 0; k < RamPara::CROP_COUNT; ++k)
            for (size_t f = 0; f < RamPara::CROP_RECORD_SIZE; f += 2)
                block().setU16(RamPara::cropRecord(k) + f, 0);
    }

    // The block as the scaler leaves it after applying it.
    void settle()
    {
        model->ram_para_shadow = model->ram_para;
        ParaHandoff::changed() = 0;
    }

    // Record k: a crop of `input` with crop number `number`.
    void crop(int k, int input, int number, uint16_t x, uint16_t y, uint16_t w, uint16_t h)
    {
        const size_t r = RamPara::cropRecord(k);
        block().setU16(r, uint16_t(0x8000 | ((number - 1) << 8) | input));
        block().setU16(r + RamPara::CROP_X, x);
        block().setU16(r + RamPara::CROP_Y, y);
        block().setU16(r + RamPara::CROP_W, w);
        block().setU16(r + RamPara::CROP_H, h);
    }
    uint16_t cropWord(int k, size_t field = RamPara::CROP_ID) { return block().u16(RamPara::cropRecord(k) + field); }
    uint16_t sourceWord(int w) { return block().u16(RamPara::window(w) + RamPara::WIN_SOURCE); }
    void setSource(int w, uint16_t source) { block().setU16(RamPara::window(w) + RamPara::WIN_SOURCE, source); }

    static void writeAlias(const char *json)
    {
        QFile f(platform::Paths::map(QStringLiteral("/data/configs/alias.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

    // The list frame the page shows now (`name` is its object name).
    static QFrame *list(QWidget *page, const char *name)
    {
        flushDeletes();
        for (QFrame *f : page->findChildren<QFrame *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
            if (!f->isHidden())
                return f;
        return nullptr;
    }
    template <typename T>
    static T *in(QWidget *parent, const QString &name)
    {
        return parent ? parent->findChild<T *>(name) : nullptr;
    }
    static QString text(QWidget *parent, const QString &name)
    {
        flushDeletes();
        QLabel *l = in<QLabel>(parent, name);
        return l ? l->text() : QStringLiteral("<none>");
    }
};
