/*
 * Keeps the mini player's offset and size as pairs of doubles, one preference entry per number,
 * and fits an offset into a window. Neither loading nor saving clamps, so a loaded position still
 * has to go through clampPosition with the current window size.
 */
#include "features/player/data/mini_player_position_service.h"

#include "core/storage/preferences_store.h"

#include <algorithm>

namespace tarvo {

namespace {

const QString kPositionX = QStringLiteral("mini_player_position_x");
const QString kPositionY = QStringLiteral("mini_player_position_y");
const QString kSizeW = QStringLiteral("mini_player_size_w");
const QString kSizeH = QStringLiteral("mini_player_size_h");

} // namespace

MiniPlayerPositionService::MiniPlayerPositionService(std::shared_ptr<PreferencesStore> store) : m_store(std::move(store)) {}

std::optional<QPointF> MiniPlayerPositionService::loadPosition() const
{
    const std::optional<double> x = m_store->getDouble(kPositionX);
    const std::optional<double> y = m_store->getDouble(kPositionY);
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

void MiniPlayerPositionService::savePosition(QPointF position)
{
    // The second half is written only when the first write reports success.
    if (m_store->setDouble(kPositionX, position.x()))
        m_store->setDouble(kPositionY, position.y());
}

std::optional<QSizeF> MiniPlayerPositionService::loadSize() const
{
    const std::optional<double> w = m_store->getDouble(kSizeW);
    const std::optional<double> h = m_store->getDouble(kSizeH);
    if (!w || !h)
        return std::nullopt;
    return QSizeF(*w, *h);
}

void MiniPlayerPositionService::saveSize(double width, double height)
{
    if (m_store->setDouble(kSizeW, width))
        m_store->setDouble(kSizeH, height);
}

QPointF MiniPlayerPositionService::clampPosition(QPointF position, QSizeF window, double width, double height)
{
    // std::clamp needs a lower bound that is not above the upper one, which std::max ensures. At
    // width 400, a 1000 wide window gives 580, so x 700 becomes 580; a 300 wide one gives -120,
    // raised to 20, and x can only be 20.
    const double maxX = std::max(kMargin, window.width() - width - kMargin);
    const double maxY = std::max(kMargin, window.height() - height - kMargin);
    return QPointF(std::clamp(position.x(), kMargin, maxX), std::clamp(position.y(), kMargin, maxY));
}

} // namespace tarvo
