/*
 * Moves the subtitle look between the preference store and the cells that the widgets watch.
 * load() goes from store to cells, while the setters and resetDefaults() change the cells first
 * and then write the store if there is one. Without a store a change still works through the cells
 * but is not written.
 */
#include "features/player/presentation/widgets/subtitle_look.h"

#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "features/player/presentation/providers/player_providers.h"

#include <cmath>

namespace tarvo {

// Packs alpha into the top byte: black with alpha 170 gives 0xAA000000.
quint32 SubtitleLook::toArgb(const QColor& color)
{
    return (quint32(color.alpha()) << 24) | (quint32(color.red()) << 16) | (quint32(color.green()) << 8) | quint32(color.blue());
}

// The mask keeps the low 32 bits, so a colour saved as a negative signed number still reads
// correctly: -1 becomes 0xFFFFFFFF, opaque white. QColor takes alpha last, although it is the
// highest byte.
QColor SubtitleLook::fromArgb(qint64 value)
{
    const quint32 v = quint32(value & 0xFFFFFFFF);
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, (v >> 24) & 0xFF);
}

// Sets the cells directly and not through the setters, which would write each value straight back.
// If a read throws, the cells set before it keep their loaded values and the rest stay as they
// were.
void SubtitleLook::load(ProviderContainer& container)
{
    try {
        const std::shared_ptr<PreferencesStore> store = container.readShared(sharedPreferencesProvider);
        if (!store)
            return;
        if (const std::optional<double> size = store->getDouble(kFontSizeKey))
            container.read(subtitleFontSizeProvider).set(*size);
        if (const std::optional<qint64> color = store->getInt(kTextColorKey))
            container.read(subtitleTextColorProvider).set(fromArgb(*color));
        if (const std::optional<qint64> color = store->getInt(kBackgroundColorKey))
            container.read(subtitleBackgroundColorProvider).set(fromArgb(*color));
        if (const std::optional<bool> enabled = store->getBool(kBackgroundEnabledKey))
            container.read(subtitleBackgroundEnabledProvider).set(*enabled);
        if (const std::optional<double> padding = store->getDouble(kBottomPaddingKey))
            container.read(subtitleBottomPaddingProvider).set(*padding);
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to load subtitle preferences: ") + QString::fromUtf8(e.what()));
    }
}

namespace {

std::shared_ptr<PreferencesStore> subtitleLookStore(ProviderContainer& container)
{
    return container.readShared(sharedPreferencesProvider);
}

} // namespace

// The cell is set before the store is asked for, so the screen follows even when there is no
// store.
void SubtitleLook::setFontSize(ProviderContainer& container, double size)
{
    container.read(subtitleFontSizeProvider).set(size);
    if (auto store = subtitleLookStore(container))
        store->setDouble(kFontSizeKey, size);
}

void SubtitleLook::setTextColor(ProviderContainer& container, const QColor& color)
{
    container.read(subtitleTextColorProvider).set(color);
    if (auto store = subtitleLookStore(container))
        store->setInt(kTextColorKey, qint64(toArgb(color)));
}

void SubtitleLook::setBackgroundEnabled(ProviderContainer& container, bool enabled)
{
    container.read(subtitleBackgroundEnabledProvider).set(enabled);
    if (auto store = subtitleLookStore(container))
        store->setBool(kBackgroundEnabledKey, enabled);
}

void SubtitleLook::setBackgroundOpacity(ProviderContainer& container, double opacity)
{
    // Clamps before scaling to keep alpha within 0 to 255: 0.25 gives 63.75, rounded to 64, and is
    // stored as 0x40000000.
    const QColor color(0, 0, 0, int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
    container.read(subtitleBackgroundColorProvider).set(color);
    if (auto store = subtitleLookStore(container))
        store->setInt(kBackgroundColorKey, qint64(toArgb(color)));
}

void SubtitleLook::setBottomPadding(ProviderContainer& container, double padding)
{
    container.read(subtitleBottomPaddingProvider).set(padding);
    if (auto store = subtitleLookStore(container))
        store->setDouble(kBottomPaddingKey, padding);
}

// The cells change one after another, so a watcher of all five can be notified between them and
// see a mix of old and default values.
void SubtitleLook::resetDefaults(ProviderContainer& container)
{
    container.read(subtitleFontSizeProvider).set(kDefaultFontSize);
    container.read(subtitleTextColorProvider).set(fromArgb(kDefaultTextColor));
    container.read(subtitleBackgroundColorProvider).set(fromArgb(kDefaultBackgroundColor));
    container.read(subtitleBackgroundEnabledProvider).set(true);
    container.read(subtitleBottomPaddingProvider).set(kDefaultBottomPadding);
    if (auto store = subtitleLookStore(container)) {
        // Groups the five writes into a single batch on the store.
        store->batch([](PreferencesStore& s) {
            s.setDouble(kFontSizeKey, kDefaultFontSize);
            s.setInt(kTextColorKey, qint64(kDefaultTextColor));
            s.setInt(kBackgroundColorKey, qint64(kDefaultBackgroundColor));
            s.setBool(kBackgroundEnabledKey, true);
            s.setDouble(kBottomPaddingKey, kDefaultBottomPadding);
        });
    }
}

} // namespace tarvo
