#pragma once

#include <QPushButton>

namespace tarvo {

struct AppColorScheme;

// The selected video's still; the picture and the veil over it follow its size.
class VideoDetailStill : public QPushButton {
public:
    using QPushButton::QPushButton;
    void setLayers(QWidget* picture, QWidget* veil)
    {
        m_picture = picture;
        m_veil = veil;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_picture = nullptr;
    QWidget* m_veil = nullptr;
};

// One quality of the analysis: its label and container, its codec, rate and size, and at the end
// a download mark (filled on the recommended one) or a ring while a download is prepared.
class VideoDetailQualityCard : public QPushButton {
public:
    VideoDetailQualityCard(const QString& title, const QString& detail, bool recommended, bool preparing,
                           const AppColorScheme& scheme, QWidget* parent);
};

} // namespace tarvo
