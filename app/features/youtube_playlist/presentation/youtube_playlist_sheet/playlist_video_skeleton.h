#pragma once

#include "core/widgets/shimmer.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvo {

// The outline of a playlist row while its entries load, cell for cell where the row's index,
// picture, title and channel, options and two buttons will stand; a shimmer above sweeps it.
class PlaylistVideoSkeleton : public QWidget {
public:
    explicit PlaylistVideoSkeleton(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("playlist-video-skeleton"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(12);
        auto* index = new QWidget(this);
        index->setFixedWidth(44);
        auto* indexCell = new QHBoxLayout(index);
        indexCell->setContentsMargins(0, 0, 0, 0);
        indexCell->addWidget(new SkeletonBox(16, 16, 3, index), 0, Qt::AlignCenter);
        row->addWidget(index);
        row->addWidget(new SkeletonBox(124, 70, 6, this));
        auto* texts = new QWidget(this);
        texts->setFixedHeight(70);
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 16, 0, 16);
        lines->setSpacing(10);
        lines->addWidget(new SkeletonLine(std::nullopt, 14, texts));
        lines->addWidget(new SkeletonLine(110, 11, texts));
        lines->addStretch(1);
        row->addWidget(texts, 1);
        row->addWidget(new SkeletonBox(120, 44, 8, this));
        row->addWidget(new SkeletonCircle(44, this));
        row->addWidget(new SkeletonCircle(44, this));
    }
};

} // namespace tarvo
