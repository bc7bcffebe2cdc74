#include "Settings.h"

#include "platform/DesignLook.h"
#include "ui_Settings.h"

#include <QKeyEvent>

#include <algorithm>
#include <limits>

TfrmSettings *frmSettings = nullptr;

namespace {

bool IsDecimalDigit(QChar AChar)
{
    return AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9');
}

int HexDigitValue(QChar AChar)
{
    const char16_t c = AChar.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Length of a hexadecimal prefix at the start of AText, or 0 for none.
qsizetype HexPrefixLength(QStringView AText)
{
    if (AText.startsWith(QLatin1Char('$')) || AText.startsWith(QLatin1Char('x'))
        || AText.startsWith(QLatin1Char('X')))
        return 1;
    if (AText.startsWith(QLatin1String("0x")) || AText.startsWith(QLatin1String("0X")))
        return 2;
    return 0;
}

} // namespace

bool TryStrToInt(QStringView AText, std::int32_t &AValue)
{
    qsizetype i = 0;
    while (i < AText.size() && AText[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < AText.size() && (AText[i] == QLatin1Char('+') || AText[i] == QLatin1Char('-'))) {
        negative = AText[i] == QLatin1Char('-');
        ++i;
    }
    const QStringView rest = AText.mid(i);
    if (rest.isEmpty())
        return false;

    // Digits accumulate in 64 bits and stop as soon as the value is out of
    // reach, so no text, however long, can overflow.
    std::uint64_t magnitude = 0;
    if (const qsizetype prefix = HexPrefixLength(rest); prefix > 0) {
        const QStringView digits = rest.mid(prefix);
        if (digits.isEmpty())
            return false;
        for (const QChar c : digits) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return false;
            magnitude = magnitude * 16 + unsigned(digit);
            if (magnitude > std::numeric_limits<std::uint32_t>::max())
                return false;
        }
        auto pattern = std::uint32_t(magnitude);
        if (negative)
            pattern = 0u - pattern;
        AValue = std::int32_t(pattern);
        return true;
    }

    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (const QChar c : rest) {
        if (!IsDecimalDigit(c))
            return false;
        magnitude = magnitude * 10 + unsigned(c.unicode() - u'0');
        if (magnitude > limit)
            return false;
    }
    if (!negative && magnitude == limit)
        return false;
    const auto signedMagnitude = std::int64_t(magnitude);
    AValue = std::int32_t(negative ? -signedMagnitude : signedMagnitude);
    return true;
}

std::int32_t StrToIntDef(QStringView AText, std::int32_t ADefault)
{
    std::int32_t value = ADefault;
    return TryStrToInt(AText, value) ? value : ADefault;
}

std::int32_t StrToIntRange(QStringView AText, std::int32_t ADefault, std::int32_t AMin,
                           std::int32_t AMax)
{
    const std::int32_t value = StrToIntDef(AText, ADefault);
    if (value > AMax)
        return AMax;
    if (value < AMin)
        return AMin;
    return value;
}

TDuration LevelTimeOf(QStringView AHours, QStringView AMinutes, QStringView ASeconds)
{
    const TDuration levelTime = EncodeTime(StrToIntRange(AHours, 0, 0, MaxLevelHours),
                                           StrToIntRange(AMinutes, 0, 0, 59),
                                           StrToIntRange(ASeconds, 0, 0, 59));
    return std::max(levelTime, MinLevelTime);
}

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

int TfrmSettings::SplitToIntegers(const QString &AText, const QString &ASeparator,
                                  TDynamicIntegerArray &AList)
{
    AList.clear();
    QStringView remaining(AText);
    // An empty separator occurs nowhere: the whole text is one piece.
    if (!ASeparator.isEmpty()) {
        for (qsizetype at = remaining.indexOf(ASeparator); at >= 0;
             at = remaining.indexOf(ASeparator)) {
            AList.push_back(StrToIntDef(remaining.left(at), 0));
            remaining = remaining.mid(at + ASeparator.size());
        }
    }
    AList.push_back(StrToIntDef(remaining, 0));
    return int(AList.size());
}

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
