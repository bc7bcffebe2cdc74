#pragma once

#include "platform/Duration.h"

#include <QDialog>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class QLineEdit;

namespace Ui {
class TfrmSettings;
}

// The blind level table: entry i is the big blind of level i, in chips.
using TDynamicIntegerArray = std::vector<std::int32_t>;

constexpr const char *StandardLevels = "50,100,200,400,600,800,1000,1400,2000";
constexpr std::int32_t StandardRaise = 1000;

// The one rule by which text typed by the user becomes an integer: leading
// spaces, an optional sign, then decimal digits or hexadecimal digits after
// "$", "x", "X", "0x" or "0X", and nothing after them. Decimal values must fit
// in 32 signed bits; hexadecimal ones give their 32-bit pattern ("$FFFFFFFF"
// is -1). Returns false and leaves AValue alone for anything else.
bool TryStrToInt(QStringView AText, std::int32_t &AValue);
std::int32_t StrToIntDef(QStringView AText, std::int32_t ADefault);

// The integer of AText (ADefault if it is none), brought into AMin to AMax.
std::int32_t StrToIntRange(QStringView AText, std::int32_t ADefault, std::int32_t AMin,
                           std::int32_t AMax);

constexpr int MaxLevelHours = 12;
// The shortest level there is: a level of no length would end the moment it began.
constexpr TDuration MinLevelTime = 1;

// The level length that three time fields give: each by the integer rule with
// the default 0, hours clamped to 0-12, minutes and seconds to 0-59, and never
// less than MinLevelTime.
TDuration LevelTimeOf(QStringView AHours, QStringView AMinutes, QStringView ASeconds);

class TfrmSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSettings(QWidget *AParent = nullptr);
    ~TfrmSettings() override;
    Q_DISABLE_COPY_MOVE(TfrmSettings)

    // Splits AText at every ASeparator into AList, each piece by the integer
    // rule with the default 0. AList is overwritten and never left empty: it
    // holds one entry more than AText has separators. Returns its length.
    static int SplitToIntegers(const QString &AText, const QString &ASeparator,
                               TDynamicIntegerArray &AList);

    // Shows the dialog with the time fields set from ALevelTime and waits for
    // it to close. If it was accepted, hands back the level length, the level
    // table (refilled), the raise and automatic restart, and returns true; else
    // changes nothing and returns false. The level list, the raise and the check
    // box keep whatever they held when the dialog last closed.
    bool Execute(TDuration &ALevelTime, TDynamicIntegerArray &ALevels, std::int32_t &ARaise,
                 bool &AAutoRestart);

public slots:
    void btnOkClick();
    void btnCancelClick();
    void btnBlindStandardClick();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    // Sees every typed character before the field that has the focus does:
    // Enter accepts, "%" cancels, and the character still reaches the field.
    void FormKeyPress(QKeyEvent *AEvent);
    // A time field's text with every empty position read as a space.
    static QString TimeFieldText(const QLineEdit *AField);

    std::unique_ptr<Ui::TfrmSettings> FUi;
};

// The dialog that every opening of the settings reuses; empty until created.
extern TfrmSettings *frmSettings;
