// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Anchors.h"

#include <QWidget>

namespace {

// Where a control lies along one direction once its parent grew by AGrowth.
void Place(int ADesignedStart, int ADesignedLength, int AGrowth, bool ANear, bool AFar, int &AStart, int &ALength)
{
    // With start 10, length 50 and growth 20, far only gives 30 and 50, both edges 10 and 70, near
    // only or neither 10 and 50.
    AStart = ADesignedStart + (AFar && !ANear ? AGrowth : 0);
    ALength = ADesignedLength + (AFar && ANear ? AGrowth : 0);
}

} // namespace

void TAnchors::Anchor(QWidget *AWidget, Qt::Edges AEdges)
{
    // The widget needs a parent here, and must outlive its entry because only a plain pointer is
    // kept.
    FAnchored.push_back({AWidget, AWidget->geometry(), AWidget->parentWidget()->size(), AEdges});
}

void TAnchors::Apply() const
{
    // Runs in anchoring order: a container must get its new size before its children read it as
    // their parent's.
    for (const TAnchored &anchored : FAnchored) {
        const QSize parent = anchored.Widget->parentWidget()->size();
        int x = 0, width = 0, y = 0, height = 0;
        // Growth is measured from the designed size, so repeated calls do not add up.
        Place(anchored.Designed.x(), anchored.Designed.width(), parent.width() - anchored.ParentDesigned.width(),
              anchored.Edges.testFlag(Qt::LeftEdge), anchored.Edges.testFlag(Qt::RightEdge), x, width);
        Place(anchored.Designed.y(), anchored.Designed.height(), parent.height() - anchored.ParentDesigned.height(),
              anchored.Edges.testFlag(Qt::TopEdge), anchored.Edges.testFlag(Qt::BottomEdge), y, height);
        anchored.Widget->setGeometry(x, y, width, height);
    }
}
