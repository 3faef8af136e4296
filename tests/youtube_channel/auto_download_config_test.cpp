/*
 * Checks the stored form and the rules of the automatic download settings of a subscription. A
 * valid configuration goes out as JSON text and is read back as an equal value, while text that
 * breaks the schema yields nothing. Validation then names the code for a bad field, and the policy
 * adds the enable time and the lookback range to it. The tests share no state: each builds its
 * values from the same valid configuration or from literal text.
 */
#include "features/youtube_channel/domain/subscription_auto_download_config.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Passes validation as it stands, so a test that alters one field knows which rule produced the
// code. The "nearest" fallback counts here: "block" in its place is refused.
SubscriptionAutoDownloadConfig validConfig()
{
    return {.presetId = QStringLiteral("p1"),
            .preset = QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")},
                                  {QStringLiteral("fallbackBehavior"), QStringLiteral("nearest")}},
            .destinationPath = QStringLiteral("/home/user/Videos")};
}

TEST(AutoDownloadConfigTest, JsonKeepsItsKeyOrderAndRoundTrips)
{
    SubscriptionAutoDownloadConfig config = validConfig();
    // The quotes in the path must be escaped in the text and restored by parsing.
    config.destinationPath = QStringLiteral("/media/\"quoted\" folder");
    const QString json = config.toJsonString();
    // The outer keys stand in a fixed order that is not alphabetical, whereas the preset's keys
    // come out sorted because QJsonObject keeps them so: "id" was inserted first yet follows
    // "fallbackBehavior". An unset collectionId leaves no key.
    EXPECT_EQ(json, QStringLiteral("{\"schemaVersion\":1,\"presetId\":\"p1\",\"preset\":{\"fallbackBehavior\":\"nearest\","
                                   "\"id\":\"p1\"},\"destinationPath\":\"/media/\\\"quoted\\\" folder\"}"));
    EXPECT_EQ(SubscriptionAutoDownloadConfig::tryParse(json), config);

    config.collectionId = QStringLiteral("c9");
    EXPECT_TRUE(config.toJsonString().endsWith(QStringLiteral(",\"collectionId\":\"c9\"}")));
    EXPECT_EQ(SubscriptionAutoDownloadConfig::tryParse(config.toJsonString()), config);
}

TEST(AutoDownloadConfigTest, UnreadableOrInvalidTextsParseAsNone)
{
    // The JSON objects below break one rule each: a version other than 1 or none at all, a preset
    // that is no object or is empty, a presetId or collectionId of the wrong type, a destination
    // left out.
    const char* texts[] = {
        "",
        "   ",
        "{not json",
        "[1,2]",
        R"({"schemaVersion":2,"presetId":"p1","preset":{"id":"p1"},"destinationPath":"/v"})",
        R"({"presetId":"p1","preset":{"id":"p1"},"destinationPath":"/v"})",
        R"({"schemaVersion":1,"presetId":"p1","preset":"p1","destinationPath":"/v"})",
        R"({"schemaVersion":1,"presetId":7,"preset":{"id":"p1"},"destinationPath":"/v"})",
        R"({"schemaVersion":1,"presetId":"p1","preset":{"id":"p1"}})",
        R"({"schemaVersion":1,"presetId":"p1","preset":{"id":"p1"},"destinationPath":"/v","collectionId":3})",
        R"({"schemaVersion":1,"presetId":"p1","preset":{},"destinationPath":"/v"})",
    };
    for (const char* text : texts)
        EXPECT_EQ(SubscriptionAutoDownloadConfig::tryParse(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(SubscriptionAutoDownloadConfig::tryParse(std::nullopt), std::nullopt);

    // An explicit null counts as an absent collectionId, unlike the number 3 above, which spoils
    // the whole text.
    const auto parsed = SubscriptionAutoDownloadConfig::tryParse(QStringLiteral(
        R"({"schemaVersion":1,"presetId":"p1","preset":{"id":"p1"},"destinationPath":"/v","collectionId":null})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->collectionId, std::nullopt);
}

TEST(AutoDownloadConfigTest, ValidationCodes)
{
    struct Case {
        const char* name;
        std::function<void(SubscriptionAutoDownloadConfig&)> change;
        std::optional<QString> code;
    };
    // Padding around the path does not matter: "  /srv/v " still counts as absolute, while blanks
    // alone name no folder.
    const Case cases[] = {
        {"valid", [](auto&) {}, std::nullopt},
        {"higher fallback", [](auto& c) { c.preset[QStringLiteral("fallbackBehavior")] = QStringLiteral("higher"); },
         std::nullopt},
        {"blank preset id", [](auto& c) { c.presetId = QStringLiteral("  "); }, QStringLiteral("missing_preset")},
        {"empty preset", [](auto& c) { c.preset = {}; }, QStringLiteral("missing_preset")},
        {"blocking fallback", [](auto& c) { c.preset[QStringLiteral("fallbackBehavior")] = QStringLiteral("block"); },
         QStringLiteral("interactive_preset_fallback")},
        {"relative folder", [](auto& c) { c.destinationPath = QStringLiteral("Videos/new"); },
         QStringLiteral("invalid_destination")},
        {"blank folder", [](auto& c) { c.destinationPath = QStringLiteral("   "); },
         QStringLiteral("invalid_destination")},
        {"padded absolute folder", [](auto& c) { c.destinationPath = QStringLiteral("  /srv/v "); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SubscriptionAutoDownloadConfig config = validConfig();
        c.change(config);
        EXPECT_EQ(config.validate(), c.code) << c.name;
    }
}

TEST(AutoDownloadConfigTest, PolicyChecksEnableTimeThenLookbackThenConfiguration)
{
    const QDateTime enabled = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const auto config = std::optional(validConfig());
    struct Case {
        std::optional<SubscriptionAutoDownloadConfig> config;
        std::optional<QDateTime> enabledAt;
        qint64 lookback;
        std::optional<QString> code;
    };
    SubscriptionAutoDownloadConfig relative = validConfig();
    relative.destinationPath = QStringLiteral("rel");
    // The first row lacks both the time and the configuration and reports the time, so that check
    // comes first. The lookback is accepted from 1 to 720, both ends included: 0 and 721 are
    // refused, while 1 and 720 get as far as the missing configuration.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 24, QStringLiteral("missing_enable_timestamp")},
        {config, enabled, 0, QStringLiteral("invalid_lookback")},
        {config, enabled, 721, QStringLiteral("invalid_lookback")},
        {std::nullopt, enabled, 1, QStringLiteral("missing_config")},
        {std::nullopt, enabled, 720, QStringLiteral("missing_config")},
        {relative, enabled, 24, QStringLiteral("invalid_destination")},
        {config, enabled, 24, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubscriptionAutoDownloadPolicy::validate(c.config, c.enabledAt, c.lookback), c.code) << c.lookback;
}

} // namespace
} // namespace tarvo
