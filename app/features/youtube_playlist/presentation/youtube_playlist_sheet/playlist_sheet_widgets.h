#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QObject;
class QPushButton;
class QWidget;

namespace tarvo {

class SkeletonList;

// The sheet's fixed texts: each is applied at once and again after every switch of language.
class KeptTexts {
public:
    void keep(std::function<void()> apply);
    void applyAll() const;

private:
    std::vector<std::function<void()>> m_applies;
};

// A video's picture cut to cover a box of that size, with corners of 4.
QPixmap playlistRoundedPicture(const QImage& image, QSize size);

// The small pieces every face of the playlist sheet is made of.
QLabel* ypsLabel(const QString& key, QWidget* parent, bool bold = false);
QFrame* ypsRule(QWidget* parent);
void ypsSetMuted(QLabel* label);
void ypsSetErrorInk(QLabel* label);
// While `busy` a small ring turns in the button's icon place, its label staying; afterwards the
// named icon comes back.
void ypsShowIconBusy(QPushButton* button, bool busy, const QString& iconName);
// A tooltip that assistive technology reads out as the control's name.
void ypsTip(QWidget* widget, const QString& key);
// The face of a preset or folder tile, laid out inside its button by labels: the icon, the
// title over the value (or the one line), then the drop-down arrow or the trailing button, in
// the reading direction, a long value cut at the end instead of widening the sheet.
void ypsDressOptionButton(QPushButton* button, const QString& iconName, bool twoLines, QWidget* trailing = nullptr);
void ypsSetOptionTexts(QPushButton* button, const QString& title, const QString& value);
// Outlined playlist rows under one shimmer.
SkeletonList* ypsSkeletonRows(int count, QWidget* parent);
// Tells assistive technology that a live region (a loading or failed face) has come up.
void ypsAnnounce(QWidget* region);
// Starts a task the sheet does not wait for; a failure is logged.
void ypsRun(QObject* owner, QCoro::Task<> task);
// The bar over the loading, search and playlist faces: the sheet's title and its close button.
QWidget* ypsTitleBar(QWidget* parent, KeptTexts& texts, std::function<void()> close);

} // namespace tarvo
