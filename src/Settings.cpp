// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Settings.h"

#include "ui/DesignLook.h"
#include "ui_Settings.h"

#include <QKeyEvent>

TfrmSettings *frmSettings = nullptr;

TfrmSettings::TfrmSettings(QWidget *AParent) : QDialog(AParent), FUi(std::make_unique<Ui::TfrmSettings>())
{
    FUi->setupUi(this);
    ApplyDesignLook(this);
    // A small tool window with a caption bar of its own, sizeable.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    connect(FUi->btnOk, &TPanel::clicked, this, &TfrmSettings::btnOkClick);
    connect(FUi->btnCancel, &TPanel::clicked, this, &TfrmSettings::btnCancelClick);
    connect(FUi->btnBlindStandard, &TPanel::clicked, this, &TfrmSettings::btnBlindStandardClick);

    const auto children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);

    // From the bottom up: the button panel and the time box keep their
    // heights along the bottom, the level box takes the rest; the controls
    // keep their distances to the edges they are anchored to.
    constexpr Qt::Edges leftRight = Qt::LeftEdge | Qt::RightEdge;
    FAnchors.Anchor(FUi->Panel2, leftRight | Qt::BottomEdge);
    FAnchors.Anchor(FUi->GroupBox1, leftRight | Qt::BottomEdge);
    FAnchors.Anchor(FUi->GroupBox2, leftRight | Qt::TopEdge | Qt::BottomEdge);
    FAnchors.Anchor(FUi->edBlindLevels, leftRight | Qt::TopEdge);
    FAnchors.Anchor(FUi->btnBlindStandard, Qt::RightEdge | Qt::BottomEdge);
    FAnchors.Anchor(FUi->edBlindRaise, Qt::TopEdge | Qt::RightEdge);
    FAnchors.Anchor(FUi->lblBlindRaise, Qt::TopEdge | Qt::RightEdge);
    FAnchors.Anchor(FUi->btnCancel, leftRight | Qt::TopEdge);
    FAnchors.Anchor(FUi->btnOk, leftRight | Qt::TopEdge);
}

TfrmSettings::~TfrmSettings() = default;

QString TfrmSettings::TimeFieldText(const QLineEdit *AField)
{
    // The field's text() drops empty positions, which would turn "1_" into
    // "1"; the displayed text keeps them in place.
    return AField->displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool TfrmSettings::Execute(TDuration &ALevelTime, TDynamicIntegerArray &ALevels, std::int32_t &ARaise,
                           bool &AAutoRestart)
{
    const TTimeParts parts = DecodeTime(ALevelTime);
    FUi->edHour->setText(QStringLiteral("%1").arg(parts.Hours, 2, 10, QLatin1Char('0')));
    FUi->edMin->setText(QStringLiteral("%1").arg(parts.Minutes, 2, 10, QLatin1Char('0')));
    FUi->edSec->setText(QStringLiteral("%1").arg(parts.Seconds, 2, 10, QLatin1Char('0')));
    FUi->edMin->setFocus(Qt::TabFocusReason);
    FUi->edMin->selectAll();

    if (exec() != QDialog::Accepted)
        return false;

    ALevelTime = LevelTimeOf(TimeFieldText(FUi->edHour), TimeFieldText(FUi->edMin), TimeFieldText(FUi->edSec));
    SplitToIntegers(FUi->edBlindLevels->text(), QStringLiteral(","), ALevels);
    ARaise = StrToIntDef(FUi->edBlindRaise->text(), StandardRaise);
    AAutoRestart = FUi->chkAutoRestartClock->isChecked();
    return true;
}

void TfrmSettings::btnOkClick()
{
    accept();
}

void TfrmSettings::btnCancelClick()
{
    reject();
}

void TfrmSettings::btnBlindStandardClick()
{
    FUi->edBlindLevels->setText(QString::fromLatin1(StandardLevels));
    FUi->edBlindRaise->setText(QString::number(StandardRaise));
}

void TfrmSettings::FormKeyPress(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter)
        btnOkClick();
    else if (AEvent->text() == QLatin1String("%"))
        btnCancelClick();
}

bool TfrmSettings::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // A key goes first to the widget with the focus, and then, unless it
    // takes it, on to each parent: it is seen once, on its first stop.
    if (AEvent->type() == QEvent::KeyPress && AWatched == (focusWidget() != nullptr ? focusWidget() : this))
        FormKeyPress(static_cast<QKeyEvent *>(AEvent));
    // Qt puts the cursor of a masked field before its first blank when the
    // field is entered; entered from the keyboard, a time field is selected
    // whole instead, so that typed digits replace it from the first position.
    if (AEvent->type() == QEvent::FocusIn && IsTimeField(AWatched)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(AEvent)->reason();
        if (reason != Qt::MouseFocusReason)
            QMetaObject::invokeMethod(static_cast<QLineEdit *>(AWatched), &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

bool TfrmSettings::IsTimeField(const QObject *AObject) const
{
    return AObject == FUi->edHour || AObject == FUi->edMin || AObject == FUi->edSec;
}

void TfrmSettings::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    CentreOverOwner();
}

// Over the middle of the clock window, outer frames and all. The client
// areas' centres are put together: a window manager frames the dialog as it
// frames the clock window, so the frames' centres meet as well, and on a bare
// X server there are no frames. The frames themselves are no guide: before
// the dialog is mapped Qt does not know its frame, and under a reparenting
// window manager it sometimes reports the frame where the client area is.
void TfrmSettings::CentreOverOwner()
{
    if (parentWidget() == nullptr)
        return;
    QRect place = geometry();
    place.moveCenter(parentWidget()->window()->geometry().center());
    setGeometry(place);
}

void TfrmSettings::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    FAnchors.Apply();
}

int TfrmSettings::SplitToIntegers(const QString &AText, const QString &ASeparator, TDynamicIntegerArray &AList)
{
    return ::SplitToIntegers(AText, ASeparator, AList);
}
