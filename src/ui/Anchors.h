// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// Keeps controls at their designed distance from the edges of their parent
// that they are anchored to, as the parent is resized: anchored to both edges
// of a direction, a control stretches with its parent; to the far edge only,
// it moves with it. The designed places are read from the widgets as they
// stand when anchored, so they come from the form's layout. Containers are
// anchored before their children.
class TAnchors
{
public:
    void Anchor(QWidget *AWidget, Qt::Edges AEdges);
    // Places every anchored widget for its parent's present size.
    void Apply() const;

private:
    struct TAnchored
    {
        QWidget *Widget;
        QRect Designed;
        QSize ParentDesigned;
        Qt::Edges Edges;
    };
    std::vector<TAnchored> FAnchored;
};
