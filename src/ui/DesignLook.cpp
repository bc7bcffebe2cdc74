// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/DesignLook.h"

#include "platform/DesignFonts.h"
#include "ui/TPanel.h"

#include <QWidget>

namespace {

void ApplyDesignFont(QWidget *AWidget)
{
    const QVariant pixelSize = AWidget->property("fontPixelSize");
    if (!pixelSize.isValid())
        return;
    // Arial stands behind any other designed family: the dialog captions are
    // designed in a Windows bitmap font that other systems lack. Where the
    // system's font configuration names a substitute for it (on Debian, DejaVu
    // Sans) that is used; Arial (or its metric twin) only where it names none.
    // Windows draws it with its TrueType twin (platform/DesignFonts.h).
    const QString arial = QStringLiteral("Arial");
    const QVariant family = AWidget->property("fontFamily");
    QFont font(arial);
    if (family.isValid())
        font.setFamilies({DrawnFamily(family.toString()), arial});
    font.setBold(true);
    font.setPixelSize(pixelSize.toInt());
    AWidget->setFont(font);
}

} // namespace

void ApplyDesignLook(QWidget *AWindow)
{
    QPalette pal = AWindow->palette();
    pal.setColor(QPalette::Window, ClockGreen);
    pal.setColor(QPalette::WindowText, Qt::white);
    AWindow->setPalette(pal);
    ApplyDesignFont(AWindow);
    const auto children = AWindow->findChildren<QWidget *>();
    for (QWidget *child : children) {
        ApplyDesignFont(child);
        if (auto *panel = qobject_cast<TPanel *>(child); panel && panel->property("buttonLook").toBool())
            panel->SetButtonLook(ButtonGreen);
    }
}

void SetWindowColor(QWidget *AWindow, const QColor &AColor)
{
    QPalette pal = AWindow->palette();
    pal.setColor(QPalette::Window, AColor);
    AWindow->setPalette(pal);
}
