#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tarvo {

class AppCachedImage;

// Two 16:9 thumbnails of a playlist lying on each other like cards, the second 8 right and 8
// down under the first, with the item count in a badge; a missing or broken thumbnail is a plain
// surface with the playlist glyph.
class PlaylistStackedCover : public QWidget {
    Q_OBJECT
public:
    PlaylistStackedCover(std::optional<QString> primaryThumbnail, std::optional<QString> secondaryThumbnail,
                         qint64 itemCount, int width, QWidget* parent = nullptr);

    // The cover's height for a width: 8 + 9 × (width − 8) / 16.
    static int heightFor(int width);

    AppCachedImage* primaryImage() const { return m_primary; }
    AppCachedImage* secondaryImage() const { return m_secondary; }
    QLabel* badge() const { return m_badge; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* layer(const std::optional<QString>& thumbnail, AppCachedImage*& image, QSize size);
    void place();

    QWidget* m_back = nullptr;
    QWidget* m_front = nullptr;
    AppCachedImage* m_primary = nullptr;
    AppCachedImage* m_secondary = nullptr;
    QLabel* m_badge = nullptr;
};

} // namespace tarvo
