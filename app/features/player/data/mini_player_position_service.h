#pragma once

#include <QPointF>
#include <QSizeF>

#include <memory>
#include <optional>

namespace tarvo {

class PreferencesStore;

// Where the mini players stand, shared by both kinds: a position measured from the window's
// bottom-right corner (dx from the right edge, dy from the bottom edge), and the video mini
// player's size, kept in the preferences store.
class MiniPlayerPositionService {
public:
    static constexpr double kMargin = 20;
    explicit MiniPlayerPositionService(std::shared_ptr<PreferencesStore> store);

    // None unless both entries are stored.
    std::optional<QPointF> loadPosition() const;
    void savePosition(QPointF position);
    std::optional<QSizeF> loadSize() const;
    void saveSize(double width, double height);

    // Inside 20 pixels of every edge as far as the window allows; the right and bottom margins win
    // in a window too small for both.
    static QPointF clampPosition(QPointF position, QSizeF window, double width = 400, double height = 240);

private:
    std::shared_ptr<PreferencesStore> m_store;
};

} // namespace tarvo
