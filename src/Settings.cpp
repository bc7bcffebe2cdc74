#include "Settings.h"

#include "platform/DesignLook.h"
#include "ui_Settings.h"

#include <QKeyEvent>

TfrmSettings *frmSettings = nullptr;

TfrmSettings::TfrmSettings(QWidget *AParent)
    : QDialog(AParent), FUi(std::make_unique<Ui::TfrmSettings>())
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
}

TfrmSettings::~TfrmSettings() = default;

QString TfrmSettings::TimeFieldText(const QLineEdit *AField)
{
    // The field's text() drops empty positions, which would turn "1_" into
    // "1"; the displayed text keeps them in place.
    return AField->displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool TfrmSettings::Execute(TDuration &ALevelTime, TDynamicIntegerArray &ALevels,
                           std::int32_t &ARaise, bool &AAutoRestart)
{
    const TTimeParts parts = DecodeTime(ALevelTime);
    FUi->edHour->setText(QStringLiteral("%1").arg(parts.Hours, 2, 10, QLatin1Char('0')));
    FUi->edMin->setText(QStringLiteral("%1").arg(parts.Minutes, 2, 10, QLatin1Char('0')));
    FUi->edSec->setText(QStringLiteral("%1").arg(parts.Seconds, 2, 10, QLatin1Char('0')));
    FUi->edMin->setFocus(Qt::TabFocusReason);
    FUi->edMin->selectAll();

    if (exec() != QDialog::Accepted)
        return false;

    ALevelTime = LevelTimeOf(TimeFieldText(FUi->edHour), TimeFieldText(FUi->edMin),
                             TimeFieldText(FUi->edSec));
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
    if (AEvent->type() == QEvent::KeyPress)
        FormKeyPress(static_cast<QKeyEvent *>(AEvent));
    return QDialog::eventFilter(AWatched, AEvent);
}

void TfrmSettings::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    // The designed client area is 262 x 258. The bottom panel and the time box
    // keep their heights along the bottom; the level box takes the rest.
    // Controls keep their distance to the edges they are anchored to.
    constexpr int designedWidth = 262;
    constexpr int panelHeight = 44;
    constexpr int timeBoxHeight = 104;
    const int width = this->width();
    const int grow = width - designedWidth;
    const int levelBoxHeight = height() - panelHeight - timeBoxHeight;
    FUi->Panel2->setGeometry(0, height() - panelHeight, width, panelHeight);
    FUi->GroupBox1->setGeometry(0, levelBoxHeight, width, timeBoxHeight);
    FUi->GroupBox2->setGeometry(0, 0, width, levelBoxHeight);

    FUi->edBlindLevels->setGeometry(8, 28, 248 + grow, 24);
    FUi->btnBlindStandard->setGeometry(195 + grow, levelBoxHeight - 27, 61, 21);
    FUi->edBlindRaise->setGeometry(209 + grow, 56, 47, 24);
    FUi->lblBlindRaise->setGeometry(35 + grow, 60, 171, 16);
    FUi->btnCancel->setGeometry(24, 8, 82 + grow, 25);
    FUi->btnOk->setGeometry(156, 8, 82 + grow, 25);
}
