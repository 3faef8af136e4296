#include <gtest/gtest.h>
#include "core/utils/proxy_arguments.h"
#include "features/settings/domain/entities/settings_enums.h"
#include "settings_test_support.h"

namespace tarvo::test {
namespace {

TEST(SettingsEnums, StoredNamesAreExactWithFixedFallbacks)
{
    EXPECT_EQ(videoCodecPreferenceFromDbString(QStringLiteral("H264")), VideoCodecPreference::auto_);
    EXPECT_EQ(videoCodecPreferenceFromDbString(QStringLiteral("h265")), VideoCodecPreference::h265);
    EXPECT_EQ(fpsPreferenceFromDbString(QStringLiteral("prefer60")), FpsPreference::prefer60);
    EXPECT_EQ(containerFormatPreferenceFromDbString(QStringLiteral("ogg")), ContainerFormatPreference::mp4);
    EXPECT_EQ(qualityPreferenceFromDbString(QStringLiteral("audioOnly")), QualityPreference::audioOnly);
    EXPECT_EQ(toDbString(QualityPreference::auto_), QStringLiteral("auto"));
    EXPECT_EQ(displayNameKey(ContainerFormatPreference::webm), QStringLiteral("settingsContainer.webm"));
    EXPECT_EQ(displayNameKey(VideoCodecPreference::av1), QStringLiteral("settingsVideoCodec.av1"));
}

struct ExtensionCase {
    const char* text;
    std::optional<ContainerFormatPreference> expected;
};

TEST(SettingsEnums, ContainerFromExtension)
{
    const std::vector<ExtensionCase> cases = {
        {"Clip.MKV", ContainerFormatPreference::mkv}, {"webm", ContainerFormatPreference::webm},
        {"archive.tar.MP4 ", ContainerFormatPreference::mp4}, {"", std::nullopt}, {"file.txt", std::nullopt},
        {"name.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(containerFormatFromExtension(QString::fromUtf8(c.text)), c.expected);
    }
}

struct ProxyCase {
    const char* text;
    const char* expected; // nullptr: invalid
};

TEST(ProxyUrls, OnlyValidProxiesWithAnExplicitPortPass)
{
    const std::vector<ProxyCase> cases = {
        {"  http://proxy.example:8080  ", "http://proxy.example:8080"},
        {"socks5://user:p%40ss@[2001:db8::1]:1080", "socks5://user:p%40ss@[2001:db8::1]:1080"},
        {"HTTPS://proxy.example:443/", "HTTPS://proxy.example:443/"},
        {"http://proxy.example", nullptr},
        {"http://proxy.example:0", nullptr},
        {"http://proxy.example:65536", nullptr},
        {"http://proxy.example:8080/path", nullptr},
        {"http://proxy.example:8080?x=1", nullptr},
        {"http://proxy.example:8080#top", nullptr},
        {"http://a@b@proxy.example:8080", nullptr},
        {"http://:pw@proxy.example:8080", nullptr},
        {"http://user:%zz@proxy.example:8080", nullptr},
        {"http://proxy .example:8080", nullptr},
        {"ftp://proxy.example:21", nullptr},
        {"://proxy.example:8080", nullptr},
        {"proxy.example:8080", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = normalizeProxyUrl(QString::fromUtf8(c.text));
        if (c.expected)
            EXPECT_EQ(result, QString::fromUtf8(c.expected));
        else
            EXPECT_FALSE(result.has_value());
    }
    EXPECT_FALSE(normalizeProxyUrl(std::nullopt).has_value());
    EXPECT_EQ(redactProxyCredentials(QStringLiteral("http://me:secret@proxy.example:8080")),
              QStringLiteral("http://proxy.example:8080"));
}

} // namespace
} // namespace tarvo::test
