// Access codes: salted PBKDF2 hashes in the settings, never the codes in clear.
#include "settings_fixture.h"

#include "core/access_code.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <sys/stat.h>

namespace {

// PBKDF2-HMAC-SHA256 of "417" with the salt 00 01 .. 0F, 1000 rounds, as any
// other implementation of the standard computes it.
const char kHash417[] =
    "pbkdf2-sha256:1000:000102030405060708090a0b0c0d0e0f:92ab9aaf3204f394a1e87dedf618c3d6e8f846d8511676b7108467be0eb45f2b";

} // namespace

using AccessCodeTest = SettingsFixture;

TEST(AccessCodeText, AKnownHashAdmitsItsCodeOnly)
{
    struct {
        const char *typed;
        bool admitted;
    } cases[] = {{"417", true},  {"0417", false}, {"4170", false}, {"41", false},       {"", false},
                 {"952", false}, {"417 ", false}, {"**********", false}, {"4l7", false}};
    for (auto c : cases)
        EXPECT_EQ(AccessCode::matches(QString::fromLatin1(kHash417), QString::fromLatin1(c.typed)), c.admitted)
            << c.typed;
}

TEST(AccessCodeText, MalformedEntriesAdmitNothing)
{
    const char *stored[] = {
        "",
        "417",  // a code in clear is no hash
        "pbkdf2-sha256:1000:0001020304050607:92ab",  // short hash
        "pbkdf2-sha1:1000:000102030405060708090a0b0c0d0e0f:92ab9aaf3204f394a1e87dedf618c3d6e8f846d8511676b7108467be0eb45f2b",
        "pbkdf2-sha256:0:000102030405060708090a0b0c0d0e0f:92ab9aaf3204f394a1e87dedf618c3d6e8f846d8511676b7108467be0eb45f2b",
        "pbkdf2-sha256:x:000102030405060708090a0b0c0d0e0f:92ab9aaf3204f394a1e87dedf618c3d6e8f846d8511676b7108467be0eb45f2b",
        "pbkdf2-sha256:1000:00:92ab9aaf3204f394a1e87dedf618c3d6e8f846d8511676b7108467be0eb45f2b",
    };
    for (const char *s : stored)
        EXPECT_FALSE(AccessCode::matches(QString::fromLatin1(s), QStringLiteral("417"))) << s;
    // One bad entry does not spoil a good one beside it.
    EXPECT_TRUE(AccessCode::matches(QStringLiteral("garbage ") + QLatin1String(kHash417), QStringLiteral("417")));
}

TEST(AccessCodeText, EachCodeGetsItsOwnSalt)
{
    const QString a = AccessCode::hashed({"417", "417"});
    const QStringList parts = a.split(' ');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_NE(parts[0], parts[1]);
    EXPECT_TRUE(AccessCode::matches(parts[0], "417"));
    EXPECT_TRUE(AccessCode::matches(parts[1], "417"));
    EXPECT_TRUE(AccessCode::hashed({"417", "12a"}).isEmpty());
    EXPECT_TRUE(AccessCode::hashed({""}).isEmpty());
}

TEST_F(AccessCodeTest, TheLayoutCodesStartAsTheDefaultsAndCanBeReplaced)
{
    AccessCode layout(ConfigItem::ImageLayoutCode);
    EXPECT_TRUE(layout.check("417"));
    EXPECT_TRUE(layout.check("952"));
    EXPECT_FALSE(layout.check("123"));

    EXPECT_FALSE(layout.set({"2468", "x"}));
    EXPECT_TRUE(layout.check("417"));
    ASSERT_TRUE(layout.set({"2468"}));
    EXPECT_TRUE(layout.check("2468"));
    EXPECT_FALSE(layout.check("417"));

    // Kept across a restart, in a private file that never holds the code.
    ConfigEngine::destroyInstance();
    EXPECT_TRUE(AccessCode(ConfigItem::ImageLayoutCode).check("2468"));
    QFile f(QString::fromStdString(settingsFile()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The random salt and the hash are hex digits and may hold "2468" by
    // chance: what must not be there is the code as a value.
    const QString text = QString::fromUtf8(f.readAll());
    const QRegularExpression stored(QStringLiteral("^ImageLayoutCode=pbkdf2-sha256:\\d+:[0-9a-f]{32}:[0-9a-f]{64}$"),
                                    QRegularExpression::MultilineOption);
    EXPECT_TRUE(stored.match(text).hasMatch()) << text.toStdString();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList fields = line.section(QLatin1Char('='), 1).split(QLatin1Char(':'));
        EXPECT_FALSE(fields.contains(QStringLiteral("2468"))) << line.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat(settingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccessCodeTest, AStoredSettingIsKeptAndAnEmptyOneGetsTheDefaults)
{
    writeSettingsText(QByteArray("[config]\nImageLayoutCode=") + kHash417 + "\n");
    EXPECT_TRUE(AccessCode(ConfigItem::ImageLayoutCode).check("417"));
    EXPECT_FALSE(AccessCode(ConfigItem::ImageLayoutCode).check("952"));

    TearDown();
    SetUp();
    writeSettingsText("[config]\nImageLayoutCode=\n");
    EXPECT_TRUE(AccessCode(ConfigItem::ImageLayoutCode).check("952"));
}
