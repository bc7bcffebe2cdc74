// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rules/Rules.h"
#include "ui/Anchors.h"

#include <QDialog>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

class QLineEdit;

namespace Ui {
class TfrmSettings;
}

class TfrmSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSettings(QWidget *AParent = nullptr);
    ~TfrmSettings() override;
    Q_DISABLE_COPY_MOVE(TfrmSettings)

    // The level list's split (see Rules.h), callable without a dialog.
    static int SplitToIntegers(const QString &AText, const QString &ASeparator, TDynamicIntegerArray &AList);

    // Shows the dialog with the time fields set from ALevelTime and waits for
    // it to close. If it was accepted, hands back the level length, the level
    // table (refilled), the raise and automatic restart, and returns true; else
    // changes nothing and returns false. The level list, the raise and the check
    // box keep whatever they held when the dialog last closed.
    bool Execute(TDuration &ALevelTime, TDynamicIntegerArray &ALevels, std::int32_t &ARaise, bool &AAutoRestart);

public slots:
    void btnOkClick();
    void btnCancelClick();
    void btnBlindStandardClick();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;

private:
    // Sees every typed character before the field that has the focus does:
    // Enter accepts, "%" cancels, and the character still reaches the field.
    void FormKeyPress(QKeyEvent *AEvent);
    void CentreOverOwner();
    bool IsTimeField(const QObject *AObject) const;
    // A time field's text with every empty position read as a space.
    static QString TimeFieldText(const QLineEdit *AField);

    std::unique_ptr<Ui::TfrmSettings> FUi;
    TAnchors FAnchors;
};

// The dialog that every opening of the settings reuses; empty until created.
extern TfrmSettings *frmSettings;
