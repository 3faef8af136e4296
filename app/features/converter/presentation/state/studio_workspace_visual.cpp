/*
 * Lets the user choose a logo or a cover picture and puts its path into the studio's settings.
 * Both pickers share one helper that opens the host's file dialog, and when it returns nothing the
 * settings stay as they were.
 */
#include "features/converter/presentation/state/studio_workspace.h"

#include "core/l10n/localization.h"
#include "features/converter/domain/services/studio_recipes.h"

namespace tarvo {

QCoro::Task<std::optional<QString>> StudioWorkspace::pickImage(QString titleKey)
{
    if (!m_deps.host)
        co_return std::nullopt;
    auto shown = m_shown;
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> picking = m_deps.host->pickFile(l10n(titleKey), studioImageExtensions());
        chosen = co_await picking;
    } catch (...) {
        co_return std::nullopt;
    }
    // The callers change the settings straight after this, so a studio no longer shown gets
    // nothing, even if a picture was chosen.
    co_return *shown ? chosen : std::nullopt;
}

QCoro::Task<> StudioWorkspace::pickLogo()
{
    QCoro::Task<std::optional<QString>> picking = pickImage(QStringLiteral("converter.studio.picker.chooseLogo"));
    const std::optional<QString> chosen = co_await picking;
    if (!chosen)
        co_return;
    const QString path = *chosen;
    updateSettings([path](StudioSettings& s, const StudioSource&) { s.logoPath = path; });
}

QCoro::Task<> StudioWorkspace::pickCoverImage()
{
    QCoro::Task<std::optional<QString>> picking = pickImage(QStringLiteral("converter.studio.picker.chooseCover"));
    const std::optional<QString> chosen = co_await picking;
    if (!chosen)
        co_return;
    const QString path = *chosen;
    updateSettings([path](StudioSettings& s, const StudioSource&) { s.coverPath = path; });
}

} // namespace tarvo
