#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QRgb>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

namespace tarvo {

class ProviderContainer;

enum class PlayerEditTool { trim, crop, adjust, volume };

// The player's quick edit: a side panel over the video with the studio's trim, crop, adjust and
// volume panels editing the shared conversion settings, and a Convert that queues them as one
// "Quick Edit" job for the playing file. It draws nothing into the video.
class PlayerEditOverlay : public QWidget {
    Q_OBJECT
public:
    PlayerEditOverlay(ProviderContainer& container, DownloadEntity download, std::function<void()> onClose, QWidget* parent = nullptr);

    // The panel's width for the width the player offers.
    static int panelWidth(int available);
    PlayerEditTool tool() const { return m_tool; }
    void selectTool(PlayerEditTool tool);
    QPushButton* convertButton() const { return m_convert; }
    QWidget* toolContent() const { return m_content; }
    QCoro::Task<> exportEdit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildContent();
    void layoutPanel(double slide);
    void placeTools(int columns);
    void paintToolIcon(QToolButton* button);
    QCoro::Task<> checkFfmpeg();

    ProviderContainer& m_container;
    DownloadEntity m_download;
    std::function<void()> m_onClose;
    PlayerEditTool m_tool = PlayerEditTool::trim;
    QWidget* m_panel = nullptr;
    QLabel* m_sectionTitle = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_tools = nullptr;
    QGridLayout* m_toolGrid = nullptr;
    QList<QToolButton*> m_toolButtons;
    int m_toolColumns = 0;
    QPushButton* m_convert = nullptr;
    QVariantAnimation* m_slide = nullptr;
    // The accent as it shows on the black panel.
    QRgb m_accent = 0;
};

} // namespace tarvo
