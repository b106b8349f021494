// The shared texts: plain value semantics, and a writer racing readers
// never lets a reader see anything but one whole value.
#include "core/global.h"
#include "core/shared_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

QString longText(QChar fill, int size) { return QString(size, fill) + QStringLiteral("-end"); }

// Two writers alternate two long texts (each assignment frees the other's
// buffer) while two readers copy the text and check it whole.
void raceTwoTexts(SharedText &shared, int rounds)
{
    const QString a = longText(QLatin1Char('a'), 4000);
    const QString b = longText(QLatin1Char('b'), 3000);
    shared = a;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};

    int readsBefore = 0;
    // Each writer goes on past its rounds until the readers have read during
    // the writes (on a loaded machine they may get no time at first).
    auto writer = [&](bool startWithA) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < rounds || (reads.load() - readsBefore < 100 && std::chrono::steady_clock::now() < deadline);
             ++i)
            shared.set(((i % 2 == 0) == startWithA) ? QString(a) : QString(b));
    };
    auto reader = [&](bool viaConversion) {
        while (!stop.load()) {
            const QString seen = viaConversion ? QString(shared) : shared.get();
            if (seen != a && seen != b)
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    };

    std::vector<std::thread> readers;
    readers.emplace_back(reader, false);
    readers.emplace_back(reader, true);
    readsBefore = reads.load();
    std::thread w1(writer, true);
    std::thread w2(writer, false);
    w1.join();
    w2.join();
    stop = true;
    for (std::thread &t : readers)
        t.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load() - readsBefore, 100) << "reads during the writes";
    EXPECT_TRUE(shared == a || shared == b);
}

} // namespace

TEST(SharedTextTest, HoldsAndComparesLikeAText)
{
    SharedText text;
    EXPECT_TRUE(text.get().isEmpty());
    EXPECT_TRUE(text.get().isNull());

    text = QStringLiteral("192.168.0.199");
    EXPECT_EQ(text.get(), QStringLiteral("192.168.0.199"));
    const QString copy = text;
    EXPECT_EQ(copy, QStringLiteral("192.168.0.199"));
    EXPECT_TRUE(text == "192.168.0.199");
    EXPECT_TRUE(text == QLatin1String("192.168.0.199"));
    EXPECT_TRUE(QStringLiteral("192.168.0.199") == text);
    EXPECT_TRUE(text != "192.168.0.1");
    EXPECT_TRUE(text != QLatin1String("192.168.0.1"));
    EXPECT_TRUE(QStringLiteral("x") != text);

    text.set(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(text.get(), QStringLiteral("10.0.0.1"));
    text.clear();
    EXPECT_TRUE(text.get().isEmpty());

    const SharedText seeded{QStringLiteral("FF:FF:FF:FF:FF:FF")};
    EXPECT_EQ(seeded.get(), QStringLiteral("FF:FF:FF:FF:FF:FF"));
}

TEST(SharedTextTest, ACopyTakenIsNotChangedByALaterSet)
{
    SharedText text{QStringLiteral("first")};
    const QString held = text.get();
    text = QStringLiteral("second");
    EXPECT_EQ(held, QStringLiteral("first"));
    EXPECT_EQ(text.get(), QStringLiteral("second"));
}

TEST(SharedTextTest, ConcurrentSetAndGetNeverTear)
{
    SharedText text;
    raceTwoTexts(text, 20000);
}

TEST(SharedTextTest, TheNetworkGlobalsAreSafeToShareBetweenThreads)
{
    const QString saved = g_str_ip;
    raceTwoTexts(g_str_ip, 20000);
    g_str_ip = saved;
}
